#pragma once
// Deadlines on the scene clock and the wall clock. Nothing here sleeps: the scene asks when the
// next one is due and runs what is due when it is advanced.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tibbly::ui::scene {

enum class Clock { Scene, Wall };

class Timers {
 public:
  using Id = uint64_t;  // 0 is "no timer"

  Id after(Clock clock, double now, double delayMs, std::function<void()> action);
  // Cancels the timer and clears the handle; harmless for 0 or a timer that already ran.
  void cancel(Id& id);
  bool pending(Id id) const;
  std::optional<double> nextDue(Clock clock) const;
  // Runs every timer that is due at these times, the most overdue first; timers armed meanwhile
  // run too when already due.
  void runDue(double sceneNow, double wallNow);
  // Cancels every timer of both clocks (the scene ends); handles held elsewhere are not cleared.
  void cancelAll() { timers_.clear(); }
  size_t size() const { return timers_.size(); }

 private:
  struct Timer {
    Id id;
    Clock clock;
    double due;
    std::function<void()> action;
  };
  std::vector<Timer> timers_;
  Id nextId_ = 1;
};

}  // namespace tibbly::ui::scene
