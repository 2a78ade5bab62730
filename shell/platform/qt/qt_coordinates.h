#pragma once
// Qt works in device-independent pixels; the core in physical pixels. Each screen keeps its
// native origin and scales around it by its device pixel ratio.
#include <QPoint>
#include <QRect>

class QScreen;

namespace tibbly::platform::qt {

QRect physicalGeometry(const QScreen* screen);
QPoint toPhysical(QPoint logical, const QScreen* screen);
// The screen is chosen by the physical point itself (the primary one when it is on none).
QPoint toLogical(QPoint physical);

}  // namespace tibbly::platform::qt
