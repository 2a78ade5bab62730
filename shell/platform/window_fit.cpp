#include "shell/platform/window_fit.h"

#include <algorithm>

namespace tibbly::platform {

namespace {

// One axis: the content's start and length so that [start - before, start + length + after] lies
// within [areaStart, areaStart + areaLength] whenever the minimum allows it.
void fitAxis(int32_t& start, int32_t& length, int32_t before, int32_t after, int32_t areaStart, int32_t areaLength,
             int32_t minimum) {
  const int64_t room = int64_t{areaLength} - before - after;
  if (length > room) length = static_cast<int32_t>(std::max<int64_t>(room, std::max(minimum, 1)));
  const int64_t lowest = int64_t{areaStart} + before;
  const int64_t highest = int64_t{areaStart} + areaLength - after - length;
  // When even the minimum does not fit, the start (the title bar) stays reachable.
  start = static_cast<int32_t>(std::max(lowest, std::min<int64_t>(start, highest)));
}

}  // namespace

WindowBox fitWindowInArea(WindowBox natural, FrameExtents frame, WindowBox area, MinimumSize minimum) {
  if (area.width <= 0 || area.height <= 0) return natural;
  WindowBox out = natural;
  fitAxis(out.x, out.width, frame.left, frame.right, area.x, area.width, minimum.width);
  fitAxis(out.y, out.height, frame.top, frame.bottom, area.y, area.height, minimum.height);
  return out;
}

}  // namespace tibbly::platform
