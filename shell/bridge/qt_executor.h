#pragma once
#include <mutex>

#include "shell/bridge/executor.h"

namespace tibbly::bridge {

// Main thread = the QCoreApplication's event loop; pool = QThreadPool::globalInstance().
class QtExecutor final : public Executor {
 public:
  void postToMain(std::function<void()> fn) override;
  void runOnPool(std::function<void()> fn) override;
  // Part of the ordered shutdown, before the application object goes: waits for a post that is
  // under way on another thread, and drops every later one.
  void close();

 private:
  std::mutex mutex_;
  bool closed_ = false;
};

}  // namespace tibbly::bridge
