#include "core/pet_packages/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/pet_packages/system_error.h"

namespace tibbly::core::packages {

namespace {

SyncCall& syncCall() {
  static SyncCall call;
  return call;
}

int platformSync(int fd) {
#ifdef __APPLE__
  if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
  // Some file systems (network, FAT) do not support it: fsync is the best they offer.
  if (errno != ENOTSUP && errno != EINVAL) return -1;
#endif
  return ::fsync(fd);
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

void setSyncCallForTesting(SyncCall call) { syncCall() = std::move(call); }

Expected<void> syncFd(int fd) {
  int rc;
  do {
    rc = syncCall() ? syncCall()(fd) : platformSync(fd);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return fail(systemError(errno));
  return {};
}

Expected<void> syncPath(const std::string& path) {
  Fd f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (f.fd < 0) return fail(systemError(errno));
  return syncFd(f.fd);
}

Expected<void> writeFileDurably(const std::string& path, const std::string& bytes) {
  Fd f;
  f.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (f.fd < 0) return fail(systemError(errno));
  for (size_t off = 0; off < bytes.size();) {
    const ssize_t w = ::write(f.fd, bytes.data() + off, bytes.size() - off);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return fail(systemError(errno));
    off += static_cast<size_t>(w);
  }
  if (auto r = syncFd(f.fd); !r) return r;
  const int fd = f.fd;
  f.fd = -1;
  if (::close(fd) != 0 && errno != EINTR) return fail(systemError(errno));
  return {};
}

Expected<int> openRegularForReading(const std::string& path) {
  Fd f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (f.fd < 0) return fail(systemError(errno));
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return fail(systemError(errno));
  // A folder reads as EISDIR, like the read the caller would have made.
  if (S_ISDIR(st.st_mode)) return fail(systemError(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  // Regular files never block; reads go back to the ordinary mode.
  const int flags = ::fcntl(f.fd, F_GETFL);
  if (flags < 0 || ::fcntl(f.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(systemError(errno));
  const int fd = f.fd;
  f.fd = -1;
  return fd;
}

Expected<std::string> readFileBounded(const std::string& path, uint64_t limit, bool* tooLarge) {
  auto opened = openRegularForReading(path);
  if (!opened) return fail(opened.error());
  Fd f;
  f.fd = *opened;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(systemError(errno));
    if (n == 0) break;
    if (bytes.size() + static_cast<uint64_t>(n) > limit) {
      if (tooLarge) *tooLarge = true;
      return fail("larger than " + std::to_string(limit) + " bytes");
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

}  // namespace tibbly::core::packages
