#include "shell/platform/qt/qt_coordinates.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace tibbly::platform::qt {

QRect physicalGeometry(const QScreen* s) {
  const QRect g = s->geometry();
  const double dpr = s->devicePixelRatio();
  return QRect(g.topLeft(), QSize(static_cast<int>(std::lround(g.width() * dpr)),
                                  static_cast<int>(std::lround(g.height() * dpr))));
}

QPoint toPhysical(QPoint logical, const QScreen* s) {
  if (!s) return logical;
  const QPoint origin = s->geometry().topLeft();
  const double dpr = s->devicePixelRatio();
  const QPoint d = logical - origin;
  return origin + QPoint(static_cast<int>(std::lround(d.x() * dpr)), static_cast<int>(std::lround(d.y() * dpr)));
}

QPoint toLogical(QPoint physical) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  for (const QScreen* s : QGuiApplication::screens()) {
    if (physicalGeometry(s).contains(physical)) {
      screen = s;
      break;
    }
  }
  if (!screen) return physical;
  const QPoint origin = screen->geometry().topLeft();
  const double dpr = screen->devicePixelRatio();
  const QPoint d = physical - origin;
  return origin + QPoint(static_cast<int>(std::floor(d.x() / dpr)), static_cast<int>(std::floor(d.y() / dpr)));
}

}  // namespace tibbly::platform::qt
