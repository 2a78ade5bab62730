#pragma once
// File access for packages. Writes are flushed to stable storage (with their folders), so that a
// rename that survives a power loss never points at an empty or missing file. Reads never block
// on a FIFO or device and never take more than their limit. Errors carry the failing call's errno.
#include <cstdint>
#include <functional>
#include <string>

#include "format/expected.h"
#include "shell/files/bounded_read.h"

namespace tibbly::core::packages {

// fsync, or F_FULLFSYNC on macOS where fsync stops at the drive's cache. The error is the
// system error text.
Expected<void> syncFd(int fd);
// Opens a folder (or file) read-only and syncs it.
Expected<void> syncPath(const std::string& path);
// Creates or truncates a file, writes all bytes, syncs and closes it.
Expected<void> writeFileDurably(const std::string& path, const std::string& bytes);

// The bounded, FIFO-safe readers live with the shell's file helpers; packages use them as theirs.
using files::openRegularForReading;
using files::readFileBounded;

// Test seam: replaces the sync call (same contract as fsync: 0, or -1 with errno set).
using SyncCall = std::function<int(int fd)>;
void setSyncCallForTesting(SyncCall call);

}  // namespace tibbly::core::packages
