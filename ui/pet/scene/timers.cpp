#include "ui/pet/scene/timers.h"

#include <algorithm>

namespace tibbly::ui::scene {

Timers::Id Timers::after(Clock clock, double now, double delayMs, std::function<void()> action) {
  const Id id = nextId_++;
  timers_.push_back({id, clock, now + std::max(0.0, delayMs), std::move(action)});
  return id;
}

void Timers::cancel(Id& id) {
  if (id != 0) {
    std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
    id = 0;
  }
}

bool Timers::pending(Id id) const {
  return id != 0 && std::any_of(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
}

std::optional<double> Timers::nextDue(Clock clock) const {
  std::optional<double> best;
  for (const Timer& t : timers_) {
    if (t.clock == clock && (!best || t.due < *best)) best = t.due;
  }
  return best;
}

void Timers::runDue(double sceneNow, double wallNow) {
  for (;;) {
    auto lateness = [&](const Timer& t) { return (t.clock == Clock::Scene ? sceneNow : wallNow) - t.due; };
    auto best = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (lateness(*it) >= 0 && (best == timers_.end() || lateness(*it) > lateness(*best))) best = it;
    }
    if (best == timers_.end()) return;
    std::function<void()> action = std::move(best->action);
    timers_.erase(best);
    action();
  }
}

}  // namespace tibbly::ui::scene
