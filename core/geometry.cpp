#include "core/geometry.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cmath>
#include <string>

Q_LOGGING_CATEGORY(lcGeometry, "tibbly.geometry")

namespace tibbly::core {

namespace {

constexpr const char* kMain = "main";

int64_t clampTo(int64_t v, int64_t lo, int64_t hi) { return std::max(lo, std::min(v, hi)); }

int32_t toI32(int64_t v) {
  return static_cast<int32_t>(clampTo(v, INT32_MIN, INT32_MAX));
}

bool contains(const MonitorBounds& m, int64_t cx, int64_t cy) {
  return m.x <= cx && cx < int64_t{m.x} + m.width && m.y <= cy && cy < int64_t{m.y} + m.height;
}

// Keeps a w × h window at (x, y) inside the monitor; a larger window is pinned to its left/top.
std::pair<int32_t, int32_t> clampInto(const MonitorBounds& m, int64_t x, int64_t y, uint32_t w, uint32_t h) {
  int64_t maxX = int64_t{m.x} + std::max<int64_t>(int64_t{m.width} - w, 0);
  int64_t maxY = int64_t{m.y} + std::max<int64_t>(int64_t{m.height} - h, 0);
  return {toI32(clampTo(x, m.x, maxX)), toI32(clampTo(y, m.y, maxY))};
}

// The main window with its current outer position and size, or the error texts of the commands.
struct MainFrame {
  platform::Window* window;
  platform::PhysicalPoint position;
  platform::PhysicalSize size;
};

Expected<MainFrame> readMainFrame(platform::Platform& p) {
  platform::Window* w = p.windows->window(kMain);
  if (!w) return fail("main window is unavailable");
  auto pos = w->outerPosition();
  if (!pos) return fail("unable to read main window position: " + pos.error());
  auto size = w->outerSize();
  if (!size) return fail("unable to read main window size: " + size.error());
  return MainFrame{w, *pos, *size};
}

}  // namespace

std::optional<MonitorBounds> monitor_bounds_for_position(platform::Window& window, platform::Screens& screens,
                                                         int32_t x, int32_t y) {
  auto size = window.outerSize();
  if (!size) return std::nullopt;
  auto monitors = screens.monitors();
  if (!monitors) return std::nullopt;
  // Signed 32-bit halves, truncating toward zero.
  int64_t cx = int64_t{x} + static_cast<int32_t>(size->width) / 2;
  int64_t cy = int64_t{y} + static_cast<int32_t>(size->height) / 2;
  for (const auto& m : *monitors) {
    if (contains(m, cx, cy)) return m;
  }
  auto primary = screens.primaryMonitor();
  if (!primary) return std::nullopt;
  return *primary;
}

std::optional<WindowBounds> get_window_bounds(platform::Platform& p) {
  platform::Window* w = p.windows->window(kMain);
  if (!w) return std::nullopt;
  auto pos = w->outerPosition();
  if (!pos) return std::nullopt;
  auto size = w->outerSize();
  if (!size) return std::nullopt;
  auto m = monitor_bounds_for_position(*w, *p.screens, pos->x, pos->y);
  if (!m) return std::nullopt;
  auto scale = w->scaleFactor();
  return WindowBounds{pos->x,      pos->y,   size->width, size->height,         m->x,
                      m->y,        m->width, m->height,   scale ? *scale : 1.0};
}

Expected<int32_t> move_pet_window(platform::Platform& p, int32_t x, int32_t visibleLeft, int32_t visibleRight) {
  auto frame = readMainFrame(p);
  if (!frame) return fail(frame.error());
  platform::Window* w = frame->window;
  const auto* pos = &frame->position;
  const auto* size = &frame->size;
  auto m = monitor_bounds_for_position(*w, *p.screens, pos->x, pos->y);
  if (!m) {
    return fail("unable to resolve monitor for window position (" + std::to_string(pos->x) + ", " +
                std::to_string(pos->y) + ")");
  }
  const int64_t width = size->width;
  const int64_t left = clampTo(visibleLeft, 0, width);
  const int64_t right = clampTo(visibleRight, left, width);
  const int64_t minX = int64_t{m->x} - left;
  const int64_t maxX = int64_t{m->x} + m->width - right;
  if (minX > maxX) {
    return fail("unable to move main window: visible pet width " + std::to_string(right - left) +
                " exceeds monitor width " + std::to_string(m->width));
  }
  const int32_t newX = toI32(clampTo(x, minX, maxX));
  auto moved = w->setPosition({newX, pos->y});
  if (!moved) return fail("unable to move main window to x=" + std::to_string(newX) + ": " + moved.error());
  return newX;
}

void set_pet_window_position(platform::Platform& p, int32_t x, int32_t y) {
  platform::Window* w = p.windows->window(kMain);
  if (!w) return;
  platform::PhysicalPoint target{x, y};
  auto m = monitor_bounds_for_position(*w, *p.screens, x, y);
  auto size = w->outerSize();
  if (m && size) {
    auto [cx, cy] = clampInto(*m, x, y, size->width, size->height);
    target = {cx, cy};
  }
  if (auto moved = w->setPosition(target); !moved) qCDebug(lcGeometry) << "placement ignored:" << moved.error().c_str();
}

Expected<void> resize_pet_window(platform::Platform& p, uint32_t width, uint32_t height) {
  auto frame = readMainFrame(p);
  if (!frame) return fail(frame.error());
  platform::Window* w = frame->window;
  const auto* pos = &frame->position;
  const auto* size = &frame->size;
  auto scaleRead = w->scaleFactor();
  const double s = scaleRead ? *scaleRead : 1.0;
  if (auto resized = w->setInnerSize(width, height); !resized) {
    return fail("unable to resize main window: " + resized.error());
  }
  // std::llround rounds halves away from zero.
  const auto w1 = static_cast<uint32_t>(std::clamp<long long>(std::llround(s * width), 0, UINT32_MAX));
  const auto h1 = static_cast<uint32_t>(std::clamp<long long>(std::llround(s * height), 0, UINT32_MAX));
  int64_t tx = int64_t{pos->x} + static_cast<int32_t>(size->width) / 2 - static_cast<int32_t>(w1) / 2;
  int64_t ty = int64_t{pos->y} + int64_t{size->height} - int64_t{h1};
  platform::PhysicalPoint target{toI32(tx), toI32(ty)};
  if (auto m = monitor_bounds_for_position(*w, *p.screens, target.x, target.y)) {
    auto [cx, cy] = clampInto(*m, tx, ty, w1, h1);
    target = {cx, cy};
  }
  if (auto moved = w->setPosition(target); !moved) {
    return fail("unable to reposition main window after resize: " + moved.error());
  }
  return {};
}

void set_cursor_passthrough(platform::Platform& p, bool ignore) {
  if (platform::Window* w = p.windows->window(kMain)) {
    if (auto r = w->setIgnoreCursorEvents(ignore); !r) qCDebug(lcGeometry) << "pass-through ignored:" << r.error().c_str();
  }
}

Expected<void> place_initially(platform::Platform& p) {
  platform::Window* w = p.windows->window(kMain);
  if (!w) return {};
  auto primary = p.screens->primaryMonitor();
  if (!primary) return fail("unable to read primary monitor: " + primary.error());
  if (!*primary) return {};
  auto size = w->outerSize();
  if (!size) return fail("unable to read main window size: " + size.error());
  const auto& m = **primary;
  // The monitor's own origin is deliberately not added: the primary monitor sits at (0, 0).
  platform::PhysicalPoint target{toI32(int64_t{m.width} - size->width - 40),
                                 toI32(int64_t{m.height} - size->height - 80)};
  if (auto moved = w->setPosition(target); !moved) qCDebug(lcGeometry) << "initial placement ignored:" << moved.error().c_str();
  return {};
}

}  // namespace tibbly::core
