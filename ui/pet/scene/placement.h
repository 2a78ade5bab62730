#pragma once
// Where the pet goes when the monitors change under it: plain geometry in physical pixels of the
// global desktop, the units of the window bounds record.
#include <optional>
#include <vector>

#include "format/json.h"
#include "format/expected.h"

namespace tibbly::ui::scene {

struct PlacementRect {
  double x = 0, y = 0, width = 0, height = 0;
};

struct PlacementMonitor {
  double x = 0, y = 0, width = 0, height = 0;
  bool primary = false;
};

struct PlacementPoint {
  double x = 0, y = 0;
  bool operator==(const PlacementPoint&) const = default;
};

// `window` is the pet window's frame; `body` the visible body inside it, relative to the window's
// top-left corner. Nothing when the body is still wholly on the monitors (it may span two of
// them); otherwise the window's new top-left corner: the whole window inside the monitor that
// shows most of the body (or, when none shows any, the nearest one; ties go to the primary
// monitor, then to the first listed), moved as little as it takes.
std::optional<PlacementPoint> placeBackOnScreen(const PlacementRect& window, const PlacementRect& body,
                                                const std::vector<PlacementMonitor>& monitors);

// Whether the union of the monitors covers the whole rectangle.
bool coveredByMonitors(const PlacementRect& area, const std::vector<PlacementMonitor>& monitors);

// The answer of `list_monitors`: [{x, y, width, height, primary}, ...].
Expected<std::vector<PlacementMonitor>> monitorsFromJson(const Json& list);

}  // namespace tibbly::ui::scene
