#include <algorithm>
#include <cmath>

#include "ui/pet/scene/tease.h"

namespace tibbly::ui::scene {

namespace {
// Clamps with the smaller bound first, so an inverted range still gives one of its ends.
double clampBetween(double v, double a, double b) { return std::clamp(v, std::min(a, b), std::max(a, b)); }
}  // namespace

CursorOffset cursorOffset(double cursorX, double cursorY, double scaleFactor, double winX, double winY, double winW,
                          double winH, double screenX, double screenY, double screenW, double screenH) {
  const double cx = cursorX * scaleFactor, cy = cursorY * scaleFactor;
  const double wx = winX + winW / 2, wy = winY + winH / 2;
  const double tx = clampBetween(cx, screenX + winW / 2, screenX + screenW - winW / 2);
  const double ty = clampBetween(cy, screenY + winH / 2, screenY + screenH - winH / 2);
  const double dx = tx - wx, dy = ty - wy;
  return {dx, dy, std::sqrt(dx * dx + dy * dy), cx - wx};
}

std::optional<std::size_t> menuItemAt(double menuX, double menuY, double x, double y) {
  const double left = menuX + kMenuItemInset;
  if (x < left || x >= left + kMenuItemWidth) return std::nullopt;
  for (std::size_t i = 0; i < kMenuItems.size(); ++i) {
    const double top = menuY + kMenuItemInset + kMenuItemHeight * static_cast<double>(i);
    if (y >= top && y < top + kMenuItemHeight) return i;
  }
  return std::nullopt;
}

}  // namespace tibbly::ui::scene
