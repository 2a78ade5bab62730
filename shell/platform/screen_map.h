#pragma once
// Where each screen lies in logical points (Qt's device-independent space) and in physical
// pixels, and the mapping between the two. Plain data: filled from Qt on the main thread, read by
// the input hook on its own thread through ScreenMap.
#include <cstdint>
#include <mutex>
#include <vector>

#include "format/device.h"

namespace tibbly::platform {

struct ScreenFrame {
  int32_t x = 0;  // logical frame
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  double scale = 1.0;  // physical pixels per logical point
  bool primary = false;
  int32_t physicalX = 0;  // physical origin, from assignPhysicalOrigins
  int32_t physicalY = 0;
  int32_t physicalWidth() const;
  int32_t physicalHeight() const;
  bool operator==(const ScreenFrame&) const = default;
};

// How physical origins follow from the logical layout; the windowing system decides.
enum class PhysicalLayout {
  // X11: pixels are the native space and Qt keeps each screen's native origin as its logical one.
  OriginsKept,
  // macOS: the layout is in points. In pixels, screens must still meet where they meet in points,
  // also when their scale factors differ (scaling each origin alone would make a 2x screen overlap
  // its right-hand neighbour or leave a gap). Starting at the primary screen, each screen that
  // shares an edge with one already placed is put against that neighbour's edge in pixels, with
  // its offset along the edge scaled by the neighbour's factor. A screen that touches none keeps
  // its origin scaled by its own factor.
  EdgesJoined,
};
void assignPhysicalOrigins(std::vector<ScreenFrame>& screens, PhysicalLayout layout);

// The screen containing the point, else the primary one, else null.
const ScreenFrame* screenAtLogical(const std::vector<ScreenFrame>& screens, double x, double y);
const ScreenFrame* screenAtPhysical(const std::vector<ScreenFrame>& screens, double x, double y);

// Each point scales around the origin of the screen it lies on; unchanged when there are no screens.
PointerPosition logicalToPhysical(const std::vector<ScreenFrame>& screens, PointerPosition logical);
PointerPosition physicalToLogical(const std::vector<ScreenFrame>& screens, PointerPosition physical);

// The current screens, shared between the main thread (writes on every screen change) and any
// other thread (reads a copy).
class ScreenMap {
 public:
  void set(std::vector<ScreenFrame> screens);
  std::vector<ScreenFrame> get() const;
  PointerPosition physicalToLogical(PointerPosition physical) const;

 private:
  mutable std::mutex mutex_;
  std::vector<ScreenFrame> screens_;
};

}  // namespace tibbly::platform
