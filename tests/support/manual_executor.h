#pragma once
// An executor that runs nothing until the test says so: the main-thread queue is drained
// explicitly, and pool work runs on real threads that the test can wait for.
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/bridge/executor.h"

namespace tibbly::test {

class ManualExecutor final : public bridge::Executor {
 public:
  ~ManualExecutor() override { joinPool(); }

  void postToMain(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  void runOnPool(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    pool_.emplace_back(std::move(fn));
  }

  // Runs queued main-thread work (including work queued while running); returns how much ran.
  int drain() {
    int n = 0;
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return n;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
      ++n;
    }
  }
  void joinPool() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(pool_);
    }
    for (auto& t : threads) t.join();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> pool_;
};

}  // namespace tibbly::test
