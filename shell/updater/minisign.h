#pragma once
// minisign signatures, verified with OpenSSL: Ed25519 over the BLAKE2b-512 hash of the file for
// "ED" signatures, over the file itself for legacy "Ed" ones; the key id must match, and the
// global signature binds the trusted comment to the signature.
#include <array>
#include <cstdint>
#include <string>

#include "format/expected.h"

namespace tibbly::updater {

struct PublicKey {
  std::array<uint8_t, 8> keyId{};
  std::array<uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;  // "ED"; false for legacy "Ed"
  std::array<uint8_t, 8> keyId{};
  std::array<uint8_t, 64> signature{};
  std::string trustedComment;  // the text after "trusted comment: "
  std::array<uint8_t, 64> globalSignature{};
};

// The public-key file's text (a comment line, then the key line), or its base64 form.
Expected<PublicKey> parsePublicKey(const std::string& text);
Expected<PublicKey> parsePublicKeyBase64(const std::string& base64);
Expected<Signature> parseSignature(const std::string& text);

// Legacy signatures sign the whole file, which must then be read at once: only small files.
inline constexpr uint64_t kMaxLegacySignedBytes = 8u << 20;

// The whole check for the file at `path`; the file is read in pieces for prehashed signatures.
Expected<void> verifyFile(const std::string& path, const Signature& signature, const PublicKey& key);

}  // namespace tibbly::updater
