#include "shell/instance/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "shell/files/atomic_file.h"

namespace tibbly::instance {

InstanceLock::~InstanceLock() { release(); }

void InstanceLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);  // drops the lock
  fd_ = -1;
}

Expected<InstanceLock::State> InstanceLock::tryAcquire(const std::string& path) {
  if (fd_ >= 0) return State::Acquired;
  // O_NOFOLLOW: a planted symlink must not make us truncate some other file.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail("unable to open " + path + ": " + files::osError(errno));
  // flock, not fcntl locks: those belong to the process, so a second open in the same process
  // would silently share them and the lock could not be tested in one process.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return State::HeldElsewhere;
    return fail("unable to lock " + path + ": " + files::osError(err));
  }
  fd_ = fd;
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) == 0) (void)!::pwrite(fd_, pid.data(), pid.size(), 0);
  return State::Acquired;
}

}  // namespace tibbly::instance
