#pragma once
// An executor that runs nothing until the test says so: the main-thread queue is drained
// explicitly, and pool work runs on real threads that the test can wait for.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "format/json.h"
#include "shell/bridge/bridge.h"
#include "shell/bridge/executor.h"
#include "format/expected.h"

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

// Invokes a command, lets pool work finish and drains the main queue; the answer, or nothing for a
// command that never answers. The answer must never arrive inside `invoke` itself.
inline std::optional<Expected<Json>> invokeAndDrain(bridge::Bridge& bridge, ManualExecutor& executor,
                                                    const std::string& name, const Json& args = Json::object()) {
  std::optional<Expected<Json>> answer;
  bridge.invoke(name, args, [&](const Expected<Json>& r) { answer = r; });
  EXPECT_FALSE(answer.has_value()) << name << ": answer delivered re-entrantly inside invoke";
  executor.joinPool();
  executor.drain();
  return answer;
}

// The same, with a missing answer as the error "<no answer>".
inline Expected<Json> invokeAndAnswer(bridge::Bridge& bridge, ManualExecutor& executor, const std::string& name,
                                      const Json& args = Json::object()) {
  auto answer = invokeAndDrain(bridge, executor, name, args);
  return answer ? *answer : Expected<Json>(fail("<no answer>"));
}

}  // namespace tibbly::test
