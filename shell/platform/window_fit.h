#pragma once
// Where a fixed-size window goes when it is shown: the whole window, frame included, within the
// screen's free area. A window taller or wider than that area shrinks (its content scrolls) but
// never below its minimum; one that fits keeps its size and only moves as far as it must.
#include <cstdint>

namespace tibbly::platform {

struct WindowBox {
  int32_t x = 0;  // content's top-left, logical points
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const WindowBox&) const = default;
};

struct FrameExtents {
  int32_t left = 0;
  int32_t top = 0;  // the title bar
  int32_t right = 0;
  int32_t bottom = 0;
};

struct MinimumSize {
  int32_t width = 0;
  int32_t height = 0;
};

// `natural` is where and how large the window would be without the area; the content box to use.
WindowBox fitWindowInArea(WindowBox natural, FrameExtents frame, WindowBox area, MinimumSize minimum);

}  // namespace tibbly::platform
