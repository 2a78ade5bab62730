#pragma once
// Walking and crawling move the whole window sideways; these are the pure parts: speeds and
// durations, and one step against the monitor's edges by the body's visible extent.
#include <optional>
#include <string>

namespace tibbly::ui::scene {

struct MovementProfile {
  double speed;       // window pixels per second
  double durationMs;
};

std::optional<MovementProfile> movementProfile(const std::string& state, double animationMs);

struct Margins {
  double left, right;
};
// The visible extent converted from canvas pixels to window pixels.
Margins visibleMargins(double winW, double canvasW, double left, double right);

struct WalkStepResult {
  int direction;
  double dx;
  double winX;
};
WalkStepResult walkStep(double winX, double winW, double canvasW, double screenX, double screenW, int direction,
                        double distance, std::optional<double> visibleLeft = {}, std::optional<double> visibleRight = {});

inline constexpr double kEdgeClimbProbability = 0.18;
inline constexpr double kEdgeClimbMs = 1600;
inline constexpr double kMovingFrameMs = 1000.0 / 60;

}  // namespace tibbly::ui::scene
