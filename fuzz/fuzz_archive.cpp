// Archive bytes written to a file, extracted into a fresh staging folder and, when that works,
// validated as a package: the import path up to the store.
#include <cstddef>
#include <cstdint>

#include "core/pet_packages/archive.h"
#include "core/pet_packages/file_io.h"
#include "core/pet_packages/validation.h"
#include "fuzz/fuzz_support.h"

using namespace tibbly::core::packages;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Syncing each staged file to disk finds no faults and costs most of the time of a run.
  setSyncCallForTesting([](int) { return 0; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string archive = tibbly::fuzz::writeScratchFile("input.tibbly", data, size);
  const std::string staging = tibbly::fuzz::scratch() + "/staging";
  if (extract_archive(archive, staging)) (void)validate_package_files(staging);
  tibbly::fuzz::emptyScratch();
  return 0;
}
