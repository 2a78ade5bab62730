#pragma once
// Unpacking a package archive (.tibbly, a ZIP file) into a fresh staging directory, refusing
// everything that is not plainly a package.
#include <cstdint>
#include <string>

#include "format/expected.h"

namespace tibbly::core::packages {

inline constexpr uint64_t kArchiveLimit = 104857600;
inline constexpr uint64_t kFooterWindow = 65557;
inline constexpr uint64_t kExtractedLimit = 209715200;
inline constexpr size_t kCopyBuffer = 65536;

// Largest uncompressed size of a package file; 0 for any other name.
uint64_t file_limit(const std::string& name);

// On failure the staging directory and whatever was written into it stay for the caller.
Expected<void> extract_archive(const std::string& archive, const std::string& staging);

}  // namespace tibbly::core::packages
