#pragma once
// Qt works in device-independent points; the core in physical pixels. How the two spaces meet
// across screens is the windowing system's (see PhysicalLayout in screen_map.h).
#include <QPoint>
#include <QRect>
#include <vector>

#include "shell/platform/screen_map.h"

class QScreen;

namespace tibbly::platform::qt {

// Qt's screens in its order, with physical origins laid out as `layout` says.
std::vector<ScreenFrame> screenFrames(PhysicalLayout layout);
// The same with this system's layout.
std::vector<ScreenFrame> screenFrames();

QRect physicalGeometry(const QScreen* screen);
// Scales around the origin of `screen` (the window's own screen), also when the point lies off it.
QPoint toPhysical(QPoint logical, const QScreen* screen);
// The screen is chosen by the physical point itself (the primary one when it is on none).
QPoint toLogical(QPoint physical);

}  // namespace tibbly::platform::qt
