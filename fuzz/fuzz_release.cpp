// Release description bytes, as the update check receives them, and the version text inside:
// parsing never fails on what it accepted itself, and versions order consistently.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "shell/updater/release.h"

using namespace tibbly::updater;

namespace {

int sign(int c) { return (c > 0) - (c < 0); }

void checkOrder(const Version& v) {
  if (compareVersions(v, v) != 0) std::abort();
  for (const char* other : {"0.1.1", "1.0.0-rc.1", "1.0.0-rc.1.5", "1.0.0-alpha", "18446744073709551615.0.0"}) {
    const auto o = parseVersion(other);
    if (!o) std::abort();
    if (sign(compareVersions(v, *o)) != -sign(compareVersions(*o, v))) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = tibbly::fuzz::text(data, size);
  if (auto release = parseRelease(text)) {
    auto version = parseVersion(release->version);
    if (!version) std::abort();  // accepted once, accepted again
    checkOrder(*version);
  }
  if (auto version = parseVersion(text)) checkOrder(*version);
  return 0;
}
