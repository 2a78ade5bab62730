#pragma once
// Where bridge work runs: the main thread's event loop (always queued, never re-entrant) and the
// task pool. Qt provides the real one; tests use a manual queue to step through it exactly.
#include <functional>

namespace tibbly::bridge {

class Executor {
 public:
  virtual ~Executor() = default;
  // Runs fn later on the main thread. Safe to call from any thread.
  virtual void postToMain(std::function<void()> fn) = 0;
  // Runs fn on a worker thread of the task pool.
  virtual void runOnPool(std::function<void()> fn) = 0;
};

}  // namespace tibbly::bridge
