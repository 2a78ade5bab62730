#pragma once
// One native window, in physical pixels of the global desktop space.
#include <cstdint>

#include "format/expected.h"

namespace tibbly::platform {

struct PhysicalPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PhysicalPoint&) const = default;
};

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual Expected<PhysicalPoint> outerPosition() = 0;
  virtual Expected<PhysicalSize> outerSize() = 0;
  virtual Expected<double> scaleFactor() = 0;
  virtual Expected<void> setPosition(PhysicalPoint p) = 0;
  // Logical points; the platform scales them by the monitor's scale factor.
  virtual Expected<void> setInnerSize(uint32_t width, uint32_t height) = 0;
  virtual Expected<bool> isVisible() = 0;
  virtual Expected<void> show() = 0;
  virtual Expected<void> hide() = 0;
  virtual Expected<void> focus() = 0;
  virtual Expected<void> setIgnoreCursorEvents(bool ignore) = 0;
  // Native move with the pointer until the button is released.
  virtual Expected<void> startDragging() = 0;
};

}  // namespace tibbly::platform
