#include "ui/pet/scene/placement.h"

#include <algorithm>
#include <cmath>

namespace tibbly::ui::scene {

namespace {

bool contains(const PlacementMonitor& m, double x, double y) {
  return m.x <= x && x < m.x + m.width && m.y <= y && y < m.y + m.height;
}

double overlapArea(const PlacementRect& r, const PlacementMonitor& m) {
  const double w = std::min(r.x + r.width, m.x + m.width) - std::max(r.x, m.x);
  const double h = std::min(r.y + r.height, m.y + m.height) - std::max(r.y, m.y);
  return w > 0 && h > 0 ? w * h : 0;
}

double distanceTo(const PlacementMonitor& m, double x, double y) {
  const double dx = std::max({m.x - x, 0.0, x - (m.x + m.width)});
  const double dy = std::max({m.y - y, 0.0, y - (m.y + m.height)});
  return std::hypot(dx, dy);
}

// The edges of the monitors that fall inside [from, to], with both ends, in order.
std::vector<double> cuts(double from, double to, const std::vector<PlacementMonitor>& monitors, bool horizontal) {
  std::vector<double> out{from, to};
  for (const auto& m : monitors) {
    const double start = horizontal ? m.x : m.y;
    const double end = start + (horizontal ? m.width : m.height);
    if (start > from && start < to) out.push_back(start);
    if (end > from && end < to) out.push_back(end);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

bool coveredByMonitors(const PlacementRect& area, const std::vector<PlacementMonitor>& monitors) {
  if (area.width <= 0 || area.height <= 0) return true;
  // Cut the area along every monitor edge: each cell then lies wholly on a monitor or wholly off.
  const auto xs = cuts(area.x, area.x + area.width, monitors, true);
  const auto ys = cuts(area.y, area.y + area.height, monitors, false);
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
      const double cx = (xs[i] + xs[i + 1]) / 2, cy = (ys[j] + ys[j + 1]) / 2;
      if (std::none_of(monitors.begin(), monitors.end(), [&](const auto& m) { return contains(m, cx, cy); })) {
        return false;
      }
    }
  }
  return true;
}

std::optional<PlacementPoint> placeBackOnScreen(const PlacementRect& window, const PlacementRect& body,
                                                const std::vector<PlacementMonitor>& monitors) {
  if (monitors.empty()) return std::nullopt;  // nowhere to go; the next change will tell
  PlacementRect seen{window.x + body.x, window.y + body.y, body.width, body.height};
  if (seen.width <= 0 || seen.height <= 0) seen = window;
  if (coveredByMonitors(seen, monitors)) return std::nullopt;

  const double cx = seen.x + seen.width / 2, cy = seen.y + seen.height / 2;
  const PlacementMonitor* best = nullptr;
  double bestArea = 0, bestDistance = 0;
  for (const auto& m : monitors) {
    const double area = overlapArea(seen, m);
    const double distance = area > 0 ? 0 : distanceTo(m, cx, cy);
    bool better = false;
    if (!best) {
      better = true;
    } else if (area != bestArea) {
      better = area > bestArea;
    } else if (area == 0 && distance != bestDistance) {
      better = distance < bestDistance;
    } else {
      better = m.primary && !best->primary;
    }
    if (better) {
      best = &m;
      bestArea = area;
      bestDistance = distance;
    }
  }
  // The same clamp the core applies to a free placement; a window wider than the monitor keeps
  // to its left (top) edge.
  const double x = std::clamp(window.x, best->x, best->x + std::max(best->width - window.width, 0.0));
  const double y = std::clamp(window.y, best->y, best->y + std::max(best->height - window.height, 0.0));
  return PlacementPoint{x, y};
}

Expected<std::vector<PlacementMonitor>> monitorsFromJson(const Json& list) {
  if (!list.is_array()) return fail("the monitor list is not a list");
  std::vector<PlacementMonitor> out;
  for (const Json& entry : list) {
    if (!entry.is_object()) return fail("a monitor is not an object");
    PlacementMonitor m;
    const std::pair<const char*, double*> fields[] = {{"x", &m.x}, {"y", &m.y}, {"width", &m.width}, {"height", &m.height}};
    for (const auto& [key, field] : fields) {
      auto it = entry.find(key);
      if (it == entry.end() || !it->is_number()) return fail(std::string("a monitor has no number ") + key);
      *field = it->get<double>();
    }
    if (m.width <= 0 || m.height <= 0) continue;  // a monitor being switched off shows nothing
    auto primary = entry.find("primary");
    m.primary = primary != entry.end() && primary->is_boolean() && primary->get<bool>();
    out.push_back(m);
  }
  return out;
}

}  // namespace tibbly::ui::scene
