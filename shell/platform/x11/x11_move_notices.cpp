#include "shell/platform/x11/x11_move_notices.h"

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QScreen>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>

#include "shell/platform/x11/xcb_replies.h"

namespace tibbly::platform::x11 {

bool isPureMove(const MoveNotice& n, const QRect& current, const QRect& screen) {
  const QRect next(n.x, n.y, n.width, n.height);
  return n.fromWindowManager && next.size() == current.size() && next.topLeft() != current.topLeft() &&
         screen.contains(next);
}

bool X11MoveNotices::watch(QWindow* window) {
  static X11MoveNotices* notices = []() -> X11MoveNotices* {
    if (!qtConnection()) return nullptr;
    // QWindowSystemInterface::handleGeometryChange<DefaultDelivery>(QWindow*, const QRect&): what
    // Qt's xcb plugin calls on a ConfigureNotify. Looked up, not linked: a Qt without it still runs.
    constexpr const char* kName =
        "_ZN22QWindowSystemInterface20handleGeometryChangeINS_15DefaultDeliveryEEEvP7QWindowRK5QRect";
    auto change = reinterpret_cast<GeometryChange>(dlsym(RTLD_DEFAULT, kName));
    if (!change) return nullptr;
    auto* filter = new X11MoveNotices(change);  // lives as long as the application
    QCoreApplication::instance()->installNativeEventFilter(filter);
    return filter;
  }();
  if (!notices || !window || window->winId() == 0) return false;
  notices->windows_[static_cast<uint32_t>(window->winId())] = window;
  return true;
}

bool X11MoveNotices::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & ~0x80) != XCB_CONFIGURE_NOTIFY) return false;
  const auto* e = static_cast<const xcb_configure_notify_event_t*>(message);
  const auto it = windows_.find(e->window);
  if (it == windows_.end()) return false;
  QWindow* window = it->second;
  if (!window) {
    windows_.erase(it);
    return false;
  }
  QPlatformWindow* handle = window->handle();
  QScreen* screen = window->screen();
  if (!handle || !screen || !screen->handle() || handle->winId() != e->window) return false;
  const MoveNotice notice{(event->response_type & 0x80) != 0, e->x, e->y, e->width, e->height};
  if (!isPureMove(notice, handle->geometry(), screen->handle()->geometry())) return false;
  change_(window, QRect(notice.x, notice.y, notice.width, notice.height));
  return true;
}

}  // namespace tibbly::platform::x11
