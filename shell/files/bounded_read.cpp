#include "shell/files/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tibbly::files {

namespace {

std::string systemError(int err) { return std::strerror(err) + std::string(" (os error ") + std::to_string(err) + ")"; }

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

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

}  // namespace tibbly::files
