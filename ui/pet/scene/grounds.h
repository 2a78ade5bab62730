#pragma once
// Walking on windows: the pet stands on the highest surface under it, the top edge of another
// program's window or the monitor's bottom. These are the pure parts, in window-bounds pixels.
#include <optional>
#include <vector>

#include "format/json.h"
#include "ui/pet/scene/movement.h"
#include "ui/pet/scene/ports.h"

namespace tibbly::ui::scene {

// How far the feet may be from a ground and still stand on it: window positions are whole
// pixels, the feet's offset inside the window need not be.
inline constexpr double kGroundTolerancePx = 2;
// Gravity of a fall, window pixels per second squared at scale factor 1.
inline constexpr double kFallGravityPxPerS2 = 2400;

// How long after a drop the window's place is read again before the fall.
inline constexpr double kDropSettleMs = 150;

// The pet's body over its monitor, in window-bounds pixels.
struct GroundBody {
  double centreX = 0;  // middle of the visible extent
  double width = 0;    // the visible extent across
  double feetY = 0;    // where it stands
};

struct GroundMonitor {
  double x = 0, width = 0;
  double floorY = 0;  // where the feet are when the window rests on the monitor's bottom
  double topY = 0;    // the highest the feet may be with the whole window on the monitor
};

// The grounds the body can use on its monitor, the monitor's bottom last: each window top clipped
// to the monitor, kept only when it lies between the monitor's top and its bottom and is at least
// as wide as the body.
std::vector<GroundSegment> usableGrounds(const std::vector<GroundSegment>& windowTops, const GroundMonitor& monitor,
                                         double bodyWidth);

// The ground the body stands on: holding its centre, within the tolerance of its feet.
std::optional<GroundSegment> groundBeneathFeet(const std::vector<GroundSegment>& grounds, const GroundBody& body);

// The highest ground at or below the feet that holds the body's centre (the last ground, the
// monitor's bottom, when none does).
std::optional<GroundSegment> groundBelow(const std::vector<GroundSegment>& grounds, const GroundBody& body);

// The window's left after landing on `ground`: moved as little as it takes for the whole body
// (`margins` from the window's left) to lie on it.
double landingWindowX(double winX, const Margins& margins, const GroundSegment& ground);

// A fall from `fromY` to `toY` (window tops), taking at least `minMs`: the window's top after
// `elapsedMs`, and the fall's whole duration.
double fallDurationMs(double fromY, double toY, double minMs, double scaleFactor);
double fallWindowY(double fromY, double toY, double elapsedMs, double durationMs);

// The window tops as the core sends them: {grounds: [{left, right, y}, ...]}. Entries that are not
// three finite numbers with left < right are skipped; anything else gives an empty list.
std::vector<GroundSegment> groundsFromJson(const Json& payload);

}  // namespace tibbly::ui::scene
