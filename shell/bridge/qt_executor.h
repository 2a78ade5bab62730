#pragma once
#include "shell/bridge/executor.h"

namespace tibbly::bridge {

// Main thread = the QCoreApplication's event loop; pool = QThreadPool::globalInstance().
class QtExecutor final : public Executor {
 public:
  void postToMain(std::function<void()> fn) override;
  void runOnPool(std::function<void()> fn) override;
};

}  // namespace tibbly::bridge
