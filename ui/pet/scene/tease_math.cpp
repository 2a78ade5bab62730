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

}  // namespace tibbly::ui::scene
