#pragma once
// Full-screen manners: while a full-screen window of another program is active on the pet's
// monitor, the pet window steps aside (hides) and comes back when that window leaves full screen,
// closes or loses focus. The window system tells through a FullscreenWatcher; what to do about it
// is FullscreenManners, plain C++.
//
// The user's word wins: a pet hidden from the tray while stepped aside stays hidden afterwards, and
// a pet shown by the user while a full-screen window covers its monitor stays over that window
// until it stops being the active full-screen window. Stepping aside is never remembered.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "format/window_bounds.h"

namespace tibbly::platform {

// A window's frame in physical pixels of the global desktop.
struct WindowFrame {
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
  bool operator==(const WindowFrame&) const = default;
};

// The active window as the window system reports it.
struct ActiveWindowState {
  uint64_t id = 0;  // 0: no window is active
  bool fullscreen = false;
  std::optional<WindowFrame> frame;  // unknown while it cannot be read
  bool operator==(const ActiveWindowState&) const = default;
};

class FullscreenWatcher {
 public:
  virtual ~FullscreenWatcher() = default;
  // Main thread. `changed` runs on the main thread whenever the active window, its full-screen
  // state or its frame may have changed (the first time at once).
  virtual void start(std::function<void()> changed) = 0;
  virtual ActiveWindowState active() const = 0;
};

// Index of the monitor whose frame holds the point (left and top edges inclusive), if any.
std::optional<size_t> monitorHolding(const std::vector<MonitorBounds>& monitors, int64_t x, int64_t y);

class FullscreenManners {
 public:
  // What the situation asks of the pet window, as the window system last described it.
  struct Situation {
    uint64_t activeId = 0;
    bool activeFullscreen = false;
    bool activeIsOwn = false;  // one of this program's own windows: never counts
    std::optional<size_t> activeMonitor, petMonitor;
    bool operator==(const Situation&) const = default;
  };

  // The window system changed something.
  void observe(const Situation& s);
  // The situation observed last: observing it again changes nothing.
  const Situation& situation() const { return last_; }
  // Someone other than these manners showed the pet window: the program starting (the first
  // show), or the user from the tray, the menu or a second start.
  void shownByUser(bool atStart);
  void hiddenByUser();

  // Whether the pet window should be on screen now.
  bool wantsPetShown() const { return userShown_ && !steppedAside_; }
  bool steppedAside() const { return steppedAside_; }

 private:
  bool covered() const;

  Situation last_;
  bool userShown_ = false;
  bool steppedAside_ = false;
  uint64_t keptOver_ = 0;  // the full-screen window the user chose to keep the pet over
};

}  // namespace tibbly::platform
