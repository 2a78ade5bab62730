// pet.json bytes through the strict reader and the value checks, as an import reads them.
#include <cstddef>
#include <cstdint>

#include "core/pet_packages/validation.h"
#include "fuzz/fuzz_support.h"

using namespace tibbly::core::packages;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kPetJsonLimit) return 0;  // the file reader stops there
  auto manifest = parseManifest(tibbly::fuzz::text(data, size));
  if (manifest) (void)validate_manifest(*manifest);
  return 0;
}
