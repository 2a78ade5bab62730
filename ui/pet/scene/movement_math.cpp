#include <algorithm>

#include "ui/pet/scene/movement.h"

namespace tibbly::ui::scene {

std::optional<MovementProfile> movementProfile(const std::string& state, double animationMs) {
  if (state == "walk") return MovementProfile{56, 6000};
  if (state == "crawl") return MovementProfile{18, std::max(5000.0, 3 * animationMs)};
  return std::nullopt;
}

Margins visibleMargins(double winW, double canvasW, double left, double right) {
  const double ratio = canvasW == 0 ? 1 : winW / canvasW;
  return {left * ratio, right * ratio};
}

WalkStepResult walkStep(double winX, double winW, double canvasW, double screenX, double screenW, int direction,
                        double distance, std::optional<double> visibleLeft, std::optional<double> visibleRight) {
  const Margins m = visibleMargins(winW, canvasW, visibleLeft.value_or(0), visibleRight.value_or(winW));
  const double minX = screenX - m.left;
  const double maxX = screenX + screenW - m.right;
  double p = winX + direction * distance;
  if (p < minX) {
    p = minX;
    direction = 1;
  } else if (p > maxX) {
    p = maxX;
    direction = -direction;
  }
  return {direction, p - winX, p};
}

}  // namespace tibbly::ui::scene
