#include "shell/platform/screen_map.h"

#include <cmath>

namespace tibbly::platform {

namespace {

int32_t scaled(double v, double scale) { return static_cast<int32_t>(std::lround(v * scale)); }

bool rangesOverlap(int32_t a0, int32_t a1, int32_t b0, int32_t b1) { return a0 < b1 && b0 < a1; }

// Puts `s` against `p` when the two share an edge; false when they do not touch.
bool joinTo(ScreenFrame& s, const ScreenFrame& p) {
  if (rangesOverlap(s.y, s.y + s.height, p.y, p.y + p.height)) {
    if (s.x == p.x + p.width || s.x + s.width == p.x) {
      s.physicalX = s.x == p.x + p.width ? p.physicalX + p.physicalWidth() : p.physicalX - s.physicalWidth();
      s.physicalY = p.physicalY + scaled(s.y - p.y, p.scale);
      return true;
    }
  }
  if (rangesOverlap(s.x, s.x + s.width, p.x, p.x + p.width)) {
    if (s.y == p.y + p.height || s.y + s.height == p.y) {
      s.physicalY = s.y == p.y + p.height ? p.physicalY + p.physicalHeight() : p.physicalY - s.physicalHeight();
      s.physicalX = p.physicalX + scaled(s.x - p.x, p.scale);
      return true;
    }
  }
  return false;
}

bool contains(double x0, double y0, double w, double h, double x, double y) {
  return x0 <= x && x < x0 + w && y0 <= y && y < y0 + h;
}

const ScreenFrame* primaryOf(const std::vector<ScreenFrame>& screens) {
  for (const auto& s : screens) {
    if (s.primary) return &s;
  }
  return screens.empty() ? nullptr : &screens.front();
}

}  // namespace

int32_t ScreenFrame::physicalWidth() const { return scaled(width, scale); }
int32_t ScreenFrame::physicalHeight() const { return scaled(height, scale); }

void assignPhysicalOrigins(std::vector<ScreenFrame>& screens, PhysicalLayout layout) {
  if (layout == PhysicalLayout::OriginsKept) {
    for (auto& s : screens) {
      s.physicalX = s.x;
      s.physicalY = s.y;
    }
    return;
  }
  std::vector<bool> placed(screens.size(), false);
  for (size_t i = 0; i < screens.size(); ++i) {
    if (&screens[i] == primaryOf(screens)) {
      screens[i].physicalX = scaled(screens[i].x, screens[i].scale);
      screens[i].physicalY = scaled(screens[i].y, screens[i].scale);
      placed[i] = true;
    }
  }
  for (bool progress = true; progress;) {
    progress = false;
    for (size_t i = 0; i < screens.size(); ++i) {
      if (placed[i]) continue;
      for (size_t j = 0; j < screens.size() && !placed[i]; ++j) {
        if (placed[j] && joinTo(screens[i], screens[j])) placed[i] = progress = true;
      }
    }
  }
  for (size_t i = 0; i < screens.size(); ++i) {
    if (placed[i]) continue;
    screens[i].physicalX = scaled(screens[i].x, screens[i].scale);
    screens[i].physicalY = scaled(screens[i].y, screens[i].scale);
  }
}

const ScreenFrame* screenAtLogical(const std::vector<ScreenFrame>& screens, double x, double y) {
  for (const auto& s : screens) {
    if (contains(s.x, s.y, s.width, s.height, x, y)) return &s;
  }
  return primaryOf(screens);
}

const ScreenFrame* screenAtPhysical(const std::vector<ScreenFrame>& screens, double x, double y) {
  for (const auto& s : screens) {
    if (contains(s.physicalX, s.physicalY, s.physicalWidth(), s.physicalHeight(), x, y)) return &s;
  }
  return primaryOf(screens);
}

PointerPosition logicalToPhysical(const std::vector<ScreenFrame>& screens, PointerPosition p) {
  const ScreenFrame* s = screenAtLogical(screens, p.x, p.y);
  if (!s) return p;
  return {s->physicalX + (p.x - s->x) * s->scale, s->physicalY + (p.y - s->y) * s->scale};
}

PointerPosition physicalToLogical(const std::vector<ScreenFrame>& screens, PointerPosition p) {
  const ScreenFrame* s = screenAtPhysical(screens, p.x, p.y);
  if (!s) return p;
  return {s->x + (p.x - s->physicalX) / s->scale, s->y + (p.y - s->physicalY) / s->scale};
}

void ScreenMap::set(std::vector<ScreenFrame> screens) {
  std::lock_guard lock(mutex_);
  screens_ = std::move(screens);
}

std::vector<ScreenFrame> ScreenMap::get() const {
  std::lock_guard lock(mutex_);
  return screens_;
}

PointerPosition ScreenMap::physicalToLogical(PointerPosition physical) const {
  std::lock_guard lock(mutex_);
  return platform::physicalToLogical(screens_, physical);
}

}  // namespace tibbly::platform
