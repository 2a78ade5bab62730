// Signature (and public key) file text as an update carries it: parsed, then checked against the
// project's key over a fixed file, which no input can pass.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "shell/updater/minisign.h"

using namespace tibbly::updater;

namespace {

const PublicKey& projectKey() {
  static const PublicKey key = [] {
    auto parsed = parsePublicKeyBase64(TIBBLY_FUZZ_PUBKEY);
    if (!parsed) std::abort();
    return *parsed;
  }();
  return key;
}

const std::string& payload() {
  static const std::string path = [] {
    static const uint8_t bytes[] = "an update archive";
    return tibbly::fuzz::writeScratchFile("update.zip", bytes, sizeof bytes - 1);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = tibbly::fuzz::text(data, size);
  (void)parsePublicKey(text);
  auto signature = parseSignature(text);
  if (!signature) return 0;
  PublicKey key = projectKey();
  key.keyId = signature->keyId;  // past the key id check, into both Ed25519 verifications
  if (verifyFile(payload(), *signature, key)) std::abort();
  return 0;
}
