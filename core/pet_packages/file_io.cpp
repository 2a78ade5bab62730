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

}  // namespace tibbly::core::packages
