#pragma once
// The pet window's frame and its monitor's full frame, in physical pixels of the global desktop.
#include <cstdint>

#include "format/json.h"

namespace tibbly {

struct MonitorBounds {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const MonitorBounds&) const = default;
};

struct WindowBounds {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t w = 0;
  uint32_t h = 0;
  int32_t screenX = 0;
  int32_t screenY = 0;
  uint32_t screenW = 0;
  uint32_t screenH = 0;
  double scaleFactor = 1.0;
  bool operator==(const WindowBounds&) const = default;
};

Json toJson(const WindowBounds& b);
WindowBounds windowBoundsFromJson(const Json& j);

}  // namespace tibbly
