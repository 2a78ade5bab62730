#include "shell/platform/fullscreen.h"

namespace tibbly::platform {

std::optional<size_t> monitorHolding(const std::vector<MonitorBounds>& monitors, int64_t x, int64_t y) {
  for (size_t i = 0; i < monitors.size(); ++i) {
    const MonitorBounds& m = monitors[i];
    if (m.x <= x && x < m.x + int64_t{m.width} && m.y <= y && y < m.y + int64_t{m.height}) return i;
  }
  return std::nullopt;
}

bool FullscreenManners::covered() const {
  const Situation& s = last_;
  return s.activeId != 0 && s.activeFullscreen && !s.activeIsOwn && s.activeMonitor && s.petMonitor &&
         *s.activeMonitor == *s.petMonitor;
}

void FullscreenManners::observe(const Situation& s) {
  last_ = s;
  if (!covered()) {
    // That full-screen spell is over: the pet comes back, and the user's exception ends with it.
    // One of our own windows in front does not end it: showing the pet also focuses it.
    steppedAside_ = false;
    if (!s.activeIsOwn) keptOver_ = 0;
    return;
  }
  if (!userShown_ || steppedAside_ || keptOver_ == s.activeId) return;
  steppedAside_ = true;
}

void FullscreenManners::shownByUser(bool atStart) {
  userShown_ = true;
  steppedAside_ = false;
  if (!covered()) return;
  if (atStart) {
    steppedAside_ = true;  // starting is no request to cover a film
  } else {
    keptOver_ = last_.activeId;
  }
}

void FullscreenManners::hiddenByUser() {
  userShown_ = false;
  steppedAside_ = false;
}

}  // namespace tibbly::platform
