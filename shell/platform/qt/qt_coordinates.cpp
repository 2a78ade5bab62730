#include "shell/platform/qt/qt_coordinates.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "shell/platform/native.h"

namespace tibbly::platform::qt {

std::vector<ScreenFrame> screenFrames(PhysicalLayout layout) {
  std::vector<ScreenFrame> frames;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    frames.push_back({g.x(), g.y(), g.width(), g.height(), s->devicePixelRatio(), s == primary});
  }
  assignPhysicalOrigins(frames, layout);
  return frames;
}

std::vector<ScreenFrame> screenFrames() { return screenFrames(nativePhysicalLayout()); }

namespace {

const ScreenFrame* frameOf(const std::vector<ScreenFrame>& frames, const QScreen* s) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  const auto i = screens.indexOf(const_cast<QScreen*>(s));
  return i >= 0 && static_cast<size_t>(i) < frames.size() ? &frames[static_cast<size_t>(i)] : nullptr;
}

}  // namespace

QRect physicalGeometry(const QScreen* s) {
  const auto frames = screenFrames();
  const ScreenFrame* f = frameOf(frames, s);
  if (!f) return {};
  return QRect(f->physicalX, f->physicalY, f->physicalWidth(), f->physicalHeight());
}

QPoint toPhysical(QPoint logical, const QScreen* s) {
  const auto frames = screenFrames();
  const ScreenFrame* f = frameOf(frames, s);
  if (!f) return logical;
  return QPoint(f->physicalX + static_cast<int>(std::lround((logical.x() - f->x) * f->scale)),
                f->physicalY + static_cast<int>(std::lround((logical.y() - f->y) * f->scale)));
}

QPoint toLogical(QPoint physical) {
  const PointerPosition p = physicalToLogical(screenFrames(), {double(physical.x()), double(physical.y())});
  return QPoint(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
}

}  // namespace tibbly::platform::qt
