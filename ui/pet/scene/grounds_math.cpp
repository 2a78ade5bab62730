#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/pet/scene/grounds.h"

namespace tibbly::ui::scene {

std::vector<GroundSegment> usableGrounds(const std::vector<GroundSegment>& windowTops, const GroundMonitor& monitor,
                                         double bodyWidth) {
  std::vector<GroundSegment> out;
  for (const GroundSegment& s : windowTops) {
    if (!std::isfinite(s.left) || !std::isfinite(s.right) || !std::isfinite(s.y)) continue;
    // Standing higher would push the window off the monitor's top; at the bottom is the floor.
    if (s.y < monitor.topY || s.y >= monitor.floorY - kGroundTolerancePx) continue;
    const double left = std::max(s.left, monitor.x), right = std::min(s.right, monitor.x + monitor.width);
    if (right - left < bodyWidth) continue;
    out.push_back({left, right, s.y});
  }
  out.push_back({monitor.x, monitor.x + monitor.width, monitor.floorY});
  return out;
}

namespace {
bool holds(const GroundSegment& g, double x) { return g.left <= x && x <= g.right; }
}  // namespace

std::optional<GroundSegment> groundBeneathFeet(const std::vector<GroundSegment>& grounds, const GroundBody& body) {
  std::optional<GroundSegment> best;
  for (const GroundSegment& g : grounds) {
    if (!holds(g, body.centreX) || std::abs(g.y - body.feetY) > kGroundTolerancePx) continue;
    if (!best || g.y < best->y) best = g;
  }
  return best;
}

std::optional<GroundSegment> groundBelow(const std::vector<GroundSegment>& grounds, const GroundBody& body) {
  std::optional<GroundSegment> best;
  for (const GroundSegment& g : grounds) {
    if (!holds(g, body.centreX) || g.y < body.feetY - kGroundTolerancePx) continue;
    if (!best || g.y < best->y) best = g;
  }
  if (!best && !grounds.empty()) best = grounds.back();
  return best;
}

double landingWindowX(double winX, const Margins& margins, const GroundSegment& ground) {
  const double lo = ground.left - margins.left, hi = ground.right - margins.right;
  if (lo > hi) return winX;
  return std::clamp(winX, lo, hi);
}

double fallDurationMs(double fromY, double toY, double minMs, double scaleFactor) {
  const double g = kFallGravityPxPerS2 * (scaleFactor > 0 ? scaleFactor : 1);
  const double freeFall = 1000 * std::sqrt(2 * std::abs(toY - fromY) / g);
  return std::max(minMs, freeFall);
}

double fallWindowY(double fromY, double toY, double elapsedMs, double durationMs) {
  if (durationMs <= 0 || elapsedMs >= durationMs) return toY;
  const double t = std::max(0.0, elapsedMs / durationMs);
  return fromY + (toY - fromY) * t * t;
}

std::vector<GroundSegment> groundsFromJson(const Json& payload) {
  std::vector<GroundSegment> out;
  if (!payload.is_object()) return out;
  auto list = payload.find("grounds");
  if (list == payload.end() || !list->is_array()) return out;
  for (const Json& g : *list) {
    if (!g.is_object()) continue;
    auto number = [&g](const char* key) -> std::optional<double> {
      auto v = g.find(key);
      if (v == g.end() || !v->is_number()) return std::nullopt;
      const double d = v->get<double>();
      return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    };
    auto left = number("left"), right = number("right"), y = number("y");
    if (left && right && y && *left < *right) out.push_back({*left, *right, *y});
  }
  return out;
}

}  // namespace tibbly::ui::scene
