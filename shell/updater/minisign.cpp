#include "shell/updater/minisign.h"

#include <openssl/evp.h>

#include <QByteArray>
#include <QFile>
#include <cstring>
#include <memory>
#include <vector>

namespace tibbly::updater {

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    start = end + 1;
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

Expected<QByteArray> base64(const std::string& text, int expectedSize, const char* what) {
  const QByteArray bytes =
      QByteArray::fromBase64(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
  if (bytes.size() != expectedSize) return fail(std::string("malformed ") + what);
  return bytes;
}

bool ed25519Verify(const std::array<uint8_t, 32>& key, const uint8_t* sig, const uint8_t* message, size_t length) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), sig, 64, message, length) == 1;
}

}  // namespace

Expected<PublicKey> parsePublicKey(const std::string& text) {
  const auto ls = lines(text);
  if (ls.size() != 2 || ls[0].rfind("untrusted comment:", 0) != 0) return fail("malformed public key");
  auto bytes = base64(ls[1], 42, "public key");
  if (!bytes) return fail(bytes.error());
  if (bytes->left(2) != "Ed") return fail("unsupported public key algorithm");
  PublicKey key;
  std::memcpy(key.keyId.data(), bytes->constData() + 2, 8);
  std::memcpy(key.key.data(), bytes->constData() + 10, 32);
  return key;
}

Expected<PublicKey> parsePublicKeyBase64(const std::string& text) {
  const QByteArray decoded =
      QByteArray::fromBase64(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
  if (decoded.isEmpty()) return fail("malformed public key");
  return parsePublicKey(decoded.toStdString());
}

Expected<Signature> parseSignature(const std::string& text) {
  const auto ls = lines(text);
  const std::string trusted = "trusted comment: ";
  if (ls.size() != 4 || ls[0].rfind("untrusted comment:", 0) != 0 || ls[2].rfind(trusted, 0) != 0) {
    return fail("malformed signature");
  }
  auto sig = base64(ls[1], 74, "signature");
  if (!sig) return fail(sig.error());
  auto global = base64(ls[3], 64, "global signature");
  if (!global) return fail(global.error());
  Signature s;
  const QByteArray algorithm = sig->left(2);
  if (algorithm == "ED") {
    s.prehashed = true;
  } else if (algorithm == "Ed") {
    s.prehashed = false;
  } else {
    return fail("unsupported signature algorithm");
  }
  std::memcpy(s.keyId.data(), sig->constData() + 2, 8);
  std::memcpy(s.signature.data(), sig->constData() + 10, 64);
  s.trustedComment = ls[2].substr(trusted.size());
  std::memcpy(s.globalSignature.data(), global->constData(), 64);
  return s;
}

Expected<void> verifyFile(const std::string& path, const Signature& s, const PublicKey& key) {
  if (s.keyId != key.keyId) return fail("signature was made with a different key");
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return fail("unable to read the update: " + file.errorString().toStdString());
  std::vector<uint8_t> message;
  if (s.prehashed) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1) return fail("BLAKE2b-512 unavailable");
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const qint64 n = file.read(buffer.data(), static_cast<qint64>(buffer.size()));
      if (n < 0) return fail("unable to read the update: " + file.errorString().toStdString());
      if (n == 0) break;
      EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n));
    }
    message.resize(64);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), message.data(), &length) != 1 || length != 64) return fail("hashing failed");
  } else {
    if (static_cast<uint64_t>(file.size()) > kMaxLegacySignedBytes) {
      return fail("legacy signatures are accepted only for files up to " + std::to_string(kMaxLegacySignedBytes) +
                  " bytes");
    }
    const QByteArray all = file.readAll();
    message.assign(all.begin(), all.end());
  }
  if (!ed25519Verify(key.key, s.signature.data(), message.data(), message.size())) {
    return fail("signature verification failed");
  }
  std::vector<uint8_t> global(s.signature.begin(), s.signature.end());
  global.insert(global.end(), s.trustedComment.begin(), s.trustedComment.end());
  if (!ed25519Verify(key.key, s.globalSignature.data(), global.data(), global.size())) {
    return fail("trusted comment signature verification failed");
  }
  return {};
}

}  // namespace tibbly::updater
