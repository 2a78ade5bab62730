#pragma once
// Reading files that someone else may have put there: never blocking on a FIFO or a device, never
// taking more than a stated number of bytes. Errors carry the failing call's errno
// ("No such file or directory (os error 2)").
#include <cstdint>
#include <string>

#include "format/expected.h"

namespace tibbly::files {

// Opens a regular file for reading without blocking (a FIFO or device is refused before anything
// is read from it). Returns the descriptor, or the error text: a system error, or
// "not a regular file".
Expected<int> openRegularForReading(const std::string& path);

// Reads a whole regular file of at most `limit` bytes. Errors: a system error (EISDIR for a
// folder), "not a regular file", or "larger than N bytes" (then *tooLarge is set when given).
Expected<std::string> readFileBounded(const std::string& path, uint64_t limit, bool* tooLarge = nullptr);

}  // namespace tibbly::files
