#pragma once
// An exclusive, per-folder lock held for the life of the process. The kernel drops it when the
// holder ends in any way (SIGKILL and power loss included), so a lock file left behind by a killed
// process is simply taken over by the next start.
#include <string>

#include "format/expected.h"

namespace tibbly::instance {

class InstanceLock {
 public:
  enum class State { Acquired, HeldElsewhere };

  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Tries once, without waiting. On Acquired the file holds this process's id (for people).
  Expected<State> tryAcquire(const std::string& path);
  bool held() const { return fd_ >= 0; }
  void release();

 private:
  int fd_ = -1;
};

}  // namespace tibbly::instance
