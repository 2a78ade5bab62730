#pragma once
// Walking on windows: the top edges of other programs' windows the pet may stand on. The window
// system lists its windows through a WindowGroundsWatcher; which parts of their tops are grounds
// is plain C++ (visibleTopEdges).
#include <cstdint>
#include <functional>
#include <vector>

#include "shell/platform/fullscreen.h"

namespace tibbly::platform {

// A window as the window system stacks it, its frame as the window manager draws it.
struct StackedWindow {
  WindowFrame frame;
  // A normal, shown, not minimised, not full-screen window of another program. Desktops, docks,
  // panels, menus, tooltips, full-screen and our own windows never carry the pet, nor hide a top.
  bool carries = false;
};

// A horizontal stretch of a window's top edge: from `left` to `right` at height `y`, physical
// pixels of the global desktop.
struct TopEdge {
  int32_t left = 0, right = 0, y = 0;
  bool operator==(const TopEdge&) const = default;
};

// The parts of the carrying windows' top edges that no higher carrying window covers, windows
// listed bottom to top. A window covers the part of a lower top edge that lies across its frame.
std::vector<TopEdge> visibleTopEdges(const std::vector<StackedWindow>& bottomToTop);

class WindowGroundsWatcher {
 public:
  virtual ~WindowGroundsWatcher() = default;
  // Main thread. `changed` runs on the main thread whenever the tops may have changed (the first
  // time at once). Watching ends with the watcher.
  virtual void start(std::function<void()> changed) = 0;
  virtual std::vector<TopEdge> tops() const = 0;
};

}  // namespace tibbly::platform
