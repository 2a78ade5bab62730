#include "shell/platform/x11/x11_move_notices.h"

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>

#include <QCoreApplication>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>

#include "shell/platform/x11/x11_window_move.h"
#include "shell/platform/x11/xcb_replies.h"

namespace tibbly::platform::x11 {

bool isPureMove(const MoveNotice& n, const QRect& current, const QRect& screen) {
  const QRect next(n.x, n.y, n.width, n.height);
  return n.fromWindowManager && next.size() == current.size() && next.topLeft() != current.topLeft() &&
         screen.contains(next);
}

namespace {

// An event sent to our own window through the server, so that it reaches Qt in order with the
// others and is handled by Qt's own code, as if the server or the window manager had sent it.
template <typename Event>
void sendToSelf(xcb_connection_t* c, xcb_window_t window, const Event& event) {
  static_assert(sizeof(Event) <= 32);
  char bytes[32] = {};  // every event is 32 bytes on the wire
  std::memcpy(bytes, &event, sizeof event);
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, bytes);
}

}  // namespace

X11MoveNotices::X11MoveNotices(QtEntries qt) : qt_(qt) {
  clock_.start();
  still_.setSingleShot(true);
  QObject::connect(&still_, &QTimer::timeout, this, [this] { listenAgainWhenStill(); });
}

X11MoveNotices* X11MoveNotices::instance() {
  static X11MoveNotices* notices = []() -> X11MoveNotices* {
    if (!qtConnection()) return nullptr;
    // QWindowSystemInterface::handleGeometryChange<DefaultDelivery>(QWindow*, const QRect&): what
    // Qt's xcb plugin calls on a ConfigureNotify. Looked up, not linked: a Qt without it still runs.
    auto queued = reinterpret_cast<GeometryChange>(
        dlsym(RTLD_DEFAULT, "_ZN22QWindowSystemInterface20handleGeometryChangeINS_15DefaultDeliveryEEEvP7QWindowRK5QRect"));
    if (!queued) return nullptr;
    // Its synchronous form, and the count of events Qt still has queued: with none queued, a move
    // is handled at once instead of being queued and the event loop woken for it.
    auto now = reinterpret_cast<GeometryChange>(dlsym(
        RTLD_DEFAULT, "_ZN22QWindowSystemInterface20handleGeometryChangeINS_19SynchronousDeliveryEEEvP7QWindowRK5QRect"));
    auto pending = reinterpret_cast<EventsQueued>(
        dlsym(RTLD_DEFAULT, "_ZN22QWindowSystemInterface24windowSystemEventsQueuedEv"));
    if (!now || !pending) now = nullptr, pending = nullptr;
    auto* filter = new X11MoveNotices({queued, now, pending});  // lives as long as the application
    QCoreApplication::instance()->installNativeEventFilter(filter);
    return filter;
  }();
  return notices;
}

bool X11MoveNotices::watch(QWindow* window) {
  X11MoveNotices* notices = instance();
  if (!notices || !window || window->winId() == 0) return false;
  const auto id = static_cast<uint32_t>(window->winId());
  window->installEventFilter(notices);  // once, however often it is watched
  notices->windows_[id].window = window;
  return true;
}

bool X11MoveNotices::move(uint64_t window, int32_t x, int32_t y) {
  X11MoveNotices* notices = instance();
  if (notices && window != 0) {
    const auto id = static_cast<uint32_t>(window);
    if (auto it = notices->windows_.find(id); it != notices->windows_.end()) {
      if (notices->moveQuietly(id, it->second, x, y)) return true;
      notices->listenAgain(id, it->second);
    }
  }
  return moveTopLevel(window, x, y);
}

void X11MoveNotices::settle(uint64_t window) {
  X11MoveNotices* notices = instance();
  if (!notices) return;
  if (auto it = notices->windows_.find(static_cast<uint32_t>(window)); it != notices->windows_.end()) {
    notices->listenAgain(it->first, it->second);
  }
}

void X11MoveNotices::tellQt(QWindow* window, const QRect& geometry) {
  // Only with nothing queued before it: a move must not overtake a resize Qt has yet to deliver.
  if (qt_.now && qt_.pending() == 0) {
    qt_.now(window, geometry);
  } else {
    qt_.queued(window, geometry);
  }
}

std::optional<X11MoveNotices::QtSide> X11MoveNotices::qtSide(uint32_t id, const Watched& w) {
  QWindow* window = w.window;
  if (!window) return std::nullopt;
  QPlatformWindow* handle = window->handle();
  QScreen* screen = window->screen();
  if (!handle || !screen || !screen->handle() || handle->winId() != id) return std::nullopt;
  return QtSide{window, handle->geometry(), screen->handle()->geometry()};
}

bool X11MoveNotices::moveQuietly(uint32_t id, Watched& w, int32_t x, int32_t y) {
  xcb_connection_t* c = qtConnection();
  const auto qt = qtSide(id, w);
  if (!c || !qt || !qt->window->isExposed()) return false;
  const QRect next(QPoint(x, y), qt->geometry.size());
  // Onto another screen Qt must hear of it the usual way: it moves the window between screens.
  if (!qt->screen.contains(next)) return false;
  if (!w.heard) {
    // One round trip at the start of a run of moves, none per move.
    xcb_generic_error_t* e = nullptr;
    auto attributes = take(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), &e), e);
    if (!attributes) return false;
    w.heard = attributes->your_event_mask;
    const uint32_t deaf = *w.heard & ~uint32_t{XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &deaf);
  }
  if (!moveTopLevel(id, x, y)) return false;
  w.lastQuietMoveMs = clock_.elapsed();
  // Pushed back with every move while no other window waits on it: a walk is not woken to find it
  // is still walking.
  const bool alone = std::none_of(windows_.begin(), windows_.end(),
                                  [id](const auto& other) { return other.first != id && other.second.heard; });
  if (alone || !still_.isActive()) still_.start(kQuietMs);
  tellQt(qt->window, next);
  return true;
}

void X11MoveNotices::listenAgainWhenStill() {
  const int64_t now = clock_.elapsed();
  int64_t nextCheck = -1;
  for (auto& [id, w] : windows_) {
    if (!w.heard) continue;
    const int64_t quietFor = now - w.lastQuietMoveMs;
    if (quietFor >= kQuietMs) {
      listenAgain(id, w);
    } else if (nextCheck < 0 || kQuietMs - quietFor < nextCheck) {
      nextCheck = kQuietMs - quietFor;
    }
  }
  if (nextCheck >= 0) still_.start(static_cast<int>(nextCheck));
}

void X11MoveNotices::listenAgain(uint32_t id, Watched& w) {
  if (!w.heard) return;
  xcb_connection_t* c = qtConnection();
  const uint32_t mask = *w.heard;
  w.heard.reset();
  if (!c || !w.window) return;  // its native window went with it
  xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &mask);
  // What happened meanwhile reaches Qt as the notices it did not get would have told it: where
  // the window is (the window manager may have placed it elsewhere), its size, and whether it is
  // still mapped. Qt's own handlers take them, in order with everything else.
  const auto attributesAsked = xcb_get_window_attributes(c, id);
  const auto geometryAsked = xcb_get_geometry(c, id);
  xcb_generic_error_t* e = nullptr;
  auto attributes = take(xcb_get_window_attributes_reply(c, attributesAsked, &e), e);
  auto geometry = take(xcb_get_geometry_reply(c, geometryAsked, &e), e);
  if (!attributes || !geometry) return;  // gone: Qt hears that from the server
  auto where = take(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, geometry->root, 0, 0), &e), e);
  if (!where) return;
  QWindow* window = w.window;
  if (window && attributes->map_state != XCB_MAP_STATE_VIEWABLE && window->isExposed()) {
    xcb_unmap_notify_event_t unmapped{};
    unmapped.response_type = XCB_UNMAP_NOTIFY;
    unmapped.event = id;
    unmapped.window = id;
    sendToSelf(c, id, unmapped);
  }
  xcb_configure_notify_event_t placed{};
  placed.response_type = XCB_CONFIGURE_NOTIFY;
  placed.event = id;
  placed.window = id;
  placed.x = where->dst_x;
  placed.y = where->dst_y;
  placed.width = geometry->width;
  placed.height = geometry->height;
  sendToSelf(c, id, placed);
  xcb_flush(c);
}

bool X11MoveNotices::eventFilter(QObject* watched, QEvent* event) {
  // Shown or hidden by anyone, or about to lose its native window: the notices that follow must
  // reach Qt, and the window must not be left deaf.
  const bool surface = event->type() == QEvent::PlatformSurface &&
                       static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                           QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed;
  if (surface || event->type() == QEvent::Show || event->type() == QEvent::Hide) {
    if (auto* window = qobject_cast<QWindow*>(watched); window && window->handle()) {
      settle(static_cast<uint64_t>(window->winId()));
    }
  }
  return false;
}

bool X11MoveNotices::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & ~0x80) != XCB_CONFIGURE_NOTIFY) return false;
  const auto* e = static_cast<const xcb_configure_notify_event_t*>(message);
  const auto it = windows_.find(e->window);
  if (it == windows_.end()) return false;
  if (!it->second.window) {
    windows_.erase(it);
    return false;
  }
  const auto qt = qtSide(e->window, it->second);
  if (!qt) return false;
  const MoveNotice notice{(event->response_type & 0x80) != 0, e->x, e->y, e->width, e->height};
  // While we move the window ourselves, the manager's notice of a move was sent before it stopped
  // listening: older than what Qt has been told since, it would put Qt back where the window was.
  if (it->second.heard && notice.fromWindowManager && QSize(e->width, e->height) == qt->geometry.size()) {
    return true;
  }
  if (!isPureMove(notice, qt->geometry, qt->screen)) return false;
  tellQt(qt->window, QRect(notice.x, notice.y, notice.width, notice.height));
  return true;
}

}  // namespace tibbly::platform::x11
