#pragma once
// Whole-file writes that survive a crash or power loss at any moment: readers see the old
// contents or the new, never a mix, an empty file or a stray temporary.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/expected.h"

namespace tibbly::files {

// "No such file or directory (os error 2)".
std::string osError(int err);

// Writes a temporary file in the same folder, syncs it, renames it over `path` and syncs the
// folder (F_FULLFSYNC on macOS, where fsync does not reach the disk).
Expected<void> writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode);

// The file's bytes, or nothing when it does not exist. Only a regular file of at most `limit`
// bytes is read (a FIFO never blocks the caller); a larger one is an error that sets *tooLarge.
Expected<std::optional<std::string>> readFileIfExists(const std::string& path, uint64_t limit,
                                                      bool* tooLarge = nullptr);

// mkdir -p; folders it creates get `mode`.
Expected<void> createDirectories(const std::string& path, mode_t mode);

}  // namespace tibbly::files
