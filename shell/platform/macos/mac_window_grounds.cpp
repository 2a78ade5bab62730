// Written against the documented Quartz Window Services API; it cannot be compiled on the Linux
// machines this project is built on.
#include "shell/platform/macos/mac_window_grounds.h"

#include <ApplicationServices/ApplicationServices.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>

#include "shell/platform/qt/qt_coordinates.h"

namespace tibbly::platform::macos {

namespace {

bool numberOf(CFDictionaryRef d, CFStringRef key, CFNumberType type, void* out) {
  auto n = static_cast<CFNumberRef>(CFDictionaryGetValue(d, key));
  return n && CFGetTypeID(n) == CFNumberGetTypeID() && CFNumberGetValue(n, type, out);
}

}  // namespace

void MacWindowGrounds::start(std::function<void()> changed) {
  if (changed_) return;
  changed_ = std::move(changed);
  timer_.setInterval(1000);
  QObject::connect(&timer_, &QTimer::timeout, [this] { refresh(); });
  timer_.start();
  refresh();
  changed_();  // the first time at once
}

void MacWindowGrounds::refresh() {
  // Front to back, on screen only, without the desktop's own windows.
  CFArrayRef list = CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements,
                                               kCGNullWindowID);
  if (!list) return;
  const pid_t self = getpid();
  std::vector<StackedWindow> bottomToTop;
  for (CFIndex i = CFArrayGetCount(list) - 1; i >= 0; --i) {
    auto info = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, i));
    int layer = -1;
    pid_t owner = 0;
    CGRect bounds;
    auto boundsDict = static_cast<CFDictionaryRef>(CFDictionaryGetValue(info, kCGWindowBounds));
    if (!numberOf(info, kCGWindowLayer, kCFNumberIntType, &layer) ||
        !numberOf(info, kCGWindowOwnerPID, kCFNumberIntType, &owner) || !boundsDict ||
        !CGRectMakeWithDictionaryRepresentation(boundsDict, &bounds)) {
      continue;
    }
    // Layer 0 holds the normal windows; menus, the dock and panels live above it.
    if (layer != 0 || owner == self) continue;
    // Quartz's global points have their origin at the primary display's top-left, as Qt's do.
    const QPoint topLeft(static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y));
    const QScreen* screen = QGuiApplication::screenAt(topLeft);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QPoint a = qt::toPhysical(topLeft, screen);
    const QPoint b = qt::toPhysical(QPoint(static_cast<int>(bounds.origin.x + bounds.size.width),
                                           static_cast<int>(bounds.origin.y + bounds.size.height)),
                                    screen);
    if (b.x() <= a.x() || b.y() <= a.y()) continue;
    bottomToTop.push_back({WindowFrame{a.x(), a.y(), static_cast<uint32_t>(b.x() - a.x()),
                                       static_cast<uint32_t>(b.y() - a.y())},
                           true});
  }
  CFRelease(list);
  std::vector<TopEdge> next = visibleTopEdges(bottomToTop);
  if (next == tops_) return;
  tops_ = std::move(next);
  if (changed_) changed_();
}

}  // namespace tibbly::platform::macos
