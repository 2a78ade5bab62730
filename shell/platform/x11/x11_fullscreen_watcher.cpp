#include "shell/platform/x11/x11_fullscreen_watcher.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <string_view>

#include "shell/platform/qt/qt_window.h"
#include "shell/platform/x11/xcb_replies.h"

namespace tibbly::platform::x11 {

struct X11FullscreenWatcher::Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = XCB_WINDOW_NONE;
  xcb_atom_t activeWindow = XCB_ATOM_NONE, wmState = XCB_ATOM_NONE, fullscreen = XCB_ATOM_NONE;

  void select(xcb_window_t w, uint32_t mask) const { selectEvents(c, w, mask); }
};

std::unique_ptr<X11FullscreenWatcher> X11FullscreenWatcher::create(uint64_t anyWindow) {
#if QT_CONFIG(xcb)
  xcb_connection_t* c = qtConnection();
  if (!c || anyWindow == 0) return nullptr;
  auto x = std::make_unique<Connection>();
  x->c = c;
  // One round trip for all four answers: this runs before the pet's first frame.
  const auto tree = xcb_query_tree(c, static_cast<xcb_window_t>(anyWindow));
  const auto atoms = intern<3>(c, {"_NET_ACTIVE_WINDOW", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN"});
  x->root = rootOf(c, tree);
  if (x->root == XCB_WINDOW_NONE) return nullptr;
  x->activeWindow = atoms[0];
  x->wmState = atoms[1];
  x->fullscreen = atoms[2];
  if (x->activeWindow == XCB_ATOM_NONE || x->wmState == XCB_ATOM_NONE || x->fullscreen == XCB_ATOM_NONE) return nullptr;
  return std::unique_ptr<X11FullscreenWatcher>(new X11FullscreenWatcher(std::move(x)));
#else
  (void)anyWindow;
  return nullptr;
#endif
}

X11FullscreenWatcher::X11FullscreenWatcher(std::unique_ptr<Connection> connection) : x_(std::move(connection)) {}

X11FullscreenWatcher::~X11FullscreenWatcher() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
  if (watched_ != 0) x_->select(watched_, watchedMask_);
}

void X11FullscreenWatcher::start(std::function<void()> changed) {
  if (started_) return;
  started_ = true;
  changed_ = std::move(changed);
  // The root may already carry Qt's own mask on this connection (masks are per client): add to it.
  xcb_generic_error_t* e = nullptr;
  auto attrs = take(xcb_get_window_attributes_reply(x_->c, xcb_get_window_attributes(x_->c, x_->root), &e), e);
  const uint32_t rootMask = (attrs ? attrs->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
  x_->select(x_->root, rootMask);
  QCoreApplication::instance()->installNativeEventFilter(this);
  refresh();
}

void X11FullscreenWatcher::watchClient(uint32_t window) {
  if (window == watched_) return;
  if (watched_ != 0) x_->select(watched_, watchedMask_);
  watched_ = 0;
  if (window == 0) return;
  // Event masks are per connection, and this is Qt's: a window Qt listens to (one of ours that is
  // not known yet as such, say) keeps its mask, with our two events added at most and taken away
  // again afterwards. Replacing it would silence the window: no more exposures, keys or clicks.
  xcb_generic_error_t* e = nullptr;
  auto attrs = take(xcb_get_window_attributes_reply(x_->c, xcb_get_window_attributes(x_->c, window), &e), e);
  if (!attrs) return;  // gone already
  constexpr uint32_t wanted = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  const uint32_t before = attrs->your_event_mask;
  if ((before & wanted) == wanted) return;  // asked for already: nothing to add, nothing to undo
  x_->select(window, before | wanted);
  watched_ = window;
  watchedMask_ = before;
}

void X11FullscreenWatcher::refresh() {
  xcb_connection_t* c = x_->c;
  ActiveWindowState next;
  xcb_generic_error_t* e = nullptr;
  auto active = take(xcb_get_property_reply(
                         c, xcb_get_property(c, 0, x_->root, x_->activeWindow, XCB_ATOM_WINDOW, 0, 1), &e),
                     e);
  if (active && active->format == 32 && xcb_get_property_value_length(active.p) >= 4) {
    next.id = *static_cast<const xcb_window_t*>(xcb_get_property_value(active.p));
  }
  const auto window = static_cast<xcb_window_t>(next.id);
  activeIsOwn_ = window != 0 && qt::isOwnWindow(window);
  watchClient(activeIsOwn_ ? 0 : window);  // ours: Qt already asks for what we need
  // One of ours never counts, whatever its state: no round trip for it (the window manager sets
  // the pet's own states one by one as it maps it, at every start).
  if (window != 0 && !activeIsOwn_) {
    // Asked for together, answered in one round trip.
    auto stateCookie = xcb_get_property(c, 0, window, x_->wmState, XCB_ATOM_ATOM, 0, 64);
    auto geometryCookie = xcb_get_geometry(c, window);
    auto originCookie = xcb_translate_coordinates(c, window, x_->root, 0, 0);
    auto state = take(xcb_get_property_reply(c, stateCookie, &e), e);
    for (xcb_atom_t a : propertyValues<xcb_atom_t>(state.p)) next.fullscreen = next.fullscreen || a == x_->fullscreen;
    auto geometry = take(xcb_get_geometry_reply(c, geometryCookie, &e), e);
    auto origin = take(xcb_translate_coordinates_reply(c, originCookie, &e), e);
    if (geometry && origin) next.frame = WindowFrame{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
  }
  if (next == state_) return;
  state_ = next;
  if (changed_) changed_();
}

bool X11FullscreenWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  switch (event->response_type & ~0x80) {
    case XCB_PROPERTY_NOTIFY: {
      const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if ((p->window == x_->root && p->atom == x_->activeWindow) ||
          (p->window == state_.id && p->atom == x_->wmState && !activeIsOwn_)) {
        refresh();
      }
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      // Going full screen resizes the window, sometimes after its state changed.
      const auto* n = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      // Our own windows never count, and the pet moves its window on every step of a walk.
      if (n->window == state_.id && n->window != 0 && !activeIsOwn_) refresh();
      break;
    }
    case XCB_DESTROY_NOTIFY: {
      const auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
      if (d->window == watched_) {
        watched_ = 0;  // gone: nothing to unselect
        refresh();
      }
      break;
    }
    default: break;
  }
  return false;  // Qt needs these events as much as we do
}

}  // namespace tibbly::platform::x11
