#include "shell/platform/x11/x11_window_grounds.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <cstdlib>
#include <set>
#include <string_view>

#include "shell/platform/qt/qt_window.h"
#include "shell/platform/x11/xcb_replies.h"

namespace tibbly::platform::x11 {

namespace {

constexpr uint32_t kWanted = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

}  // namespace

struct X11WindowGrounds::Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = XCB_WINDOW_NONE;
  xcb_atom_t stacking = XCB_ATOM_NONE, type = XCB_ATOM_NONE, state = XCB_ATOM_NONE, extents = XCB_ATOM_NONE;
  xcb_atom_t hidden = XCB_ATOM_NONE, fullscreen = XCB_ATOM_NONE;
  // Types that may carry the pet; a window without a type is a normal one.
  std::set<xcb_atom_t> carrying;

  void select(xcb_window_t w, uint32_t mask) const { selectEvents(c, w, mask); }
};

std::unique_ptr<X11WindowGrounds> X11WindowGrounds::create(uint64_t anyWindow) {
#if QT_CONFIG(xcb)
  xcb_connection_t* c = qtConnection();
  if (!c || anyWindow == 0) return nullptr;
  auto x = std::make_unique<Connection>();
  x->c = c;
  const auto tree = xcb_query_tree(c, static_cast<xcb_window_t>(anyWindow));
  const auto atoms = intern<8>(c, {"_NET_CLIENT_LIST_STACKING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                   "_NET_FRAME_EXTENTS", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
                                   "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG"});
  x->root = rootOf(c, tree);
  if (x->root == XCB_WINDOW_NONE) return nullptr;
  x->stacking = atoms[0];
  x->type = atoms[1];
  x->state = atoms[2];
  x->extents = atoms[3];
  x->hidden = atoms[4];
  x->fullscreen = atoms[5];
  x->carrying = {atoms[6], atoms[7]};
  if (x->stacking == XCB_ATOM_NONE || x->type == XCB_ATOM_NONE || x->state == XCB_ATOM_NONE) return nullptr;
  return std::unique_ptr<X11WindowGrounds>(new X11WindowGrounds(std::move(x)));
#else
  (void)anyWindow;
  return nullptr;
#endif
}

X11WindowGrounds::X11WindowGrounds(std::unique_ptr<Connection> connection) : x_(std::move(connection)) {}

X11WindowGrounds::~X11WindowGrounds() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
  // Give back what we added: Qt's own masks on these windows stay as they were.
  for (const auto& [window, before] : watched_) x_->select(window, before);
}

void X11WindowGrounds::start(std::function<void()> changed) {
  if (started_) return;
  started_ = true;
  xcb_generic_error_t* e = nullptr;
  auto attrs = take(xcb_get_window_attributes_reply(x_->c, xcb_get_window_attributes(x_->c, x_->root), &e), e);
  const uint32_t rootMask = (attrs ? attrs->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
  x_->select(x_->root, rootMask);
  QCoreApplication::instance()->installNativeEventFilter(this);
  refresh();
  changed_ = std::move(changed);
  if (changed_) changed_();  // the first time at once, even with no window to stand on
}

void X11WindowGrounds::refreshSoon() {
  if (refreshPending_) return;
  refreshPending_ = true;
  std::weak_ptr<bool> alive = alive_;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this, alive] {
        if (alive.expired()) return;
        refreshPending_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void X11WindowGrounds::refresh() {
  xcb_connection_t* c = x_->c;
  xcb_generic_error_t* e = nullptr;
  auto list = take(xcb_get_property_reply(c, xcb_get_property(c, 0, x_->root, x_->stacking, XCB_ATOM_WINDOW, 0, 4096), &e), e);
  std::vector<xcb_window_t> clients = propertyValues<xcb_window_t>(list.p);
  std::erase_if(clients, [](xcb_window_t w) { return qt::isOwnWindow(w); });  // never grounds, never cover

  // Everything asked for at once, answered in one round trip.
  struct Asked {
    xcb_get_window_attributes_cookie_t attrs;
    xcb_get_property_cookie_t type, state, extents;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
  };
  std::vector<Asked> asked;
  asked.reserve(clients.size());
  for (xcb_window_t w : clients) {
    asked.push_back({xcb_get_window_attributes(c, w), xcb_get_property(c, 0, w, x_->type, XCB_ATOM_ATOM, 0, 16),
                     xcb_get_property(c, 0, w, x_->state, XCB_ATOM_ATOM, 0, 64),
                     xcb_get_property(c, 0, w, x_->extents, XCB_ATOM_CARDINAL, 0, 4), xcb_get_geometry(c, w),
                     xcb_translate_coordinates(c, w, x_->root, 0, 0)});
  }
  std::vector<StackedWindow> stacked;
  std::map<uint32_t, uint32_t> stillWatched;
  for (size_t i = 0; i < clients.size(); ++i) {
    const xcb_window_t w = clients[i];
    const Asked& a = asked[i];
    auto attrs = take(xcb_get_window_attributes_reply(c, a.attrs, &e), e);
    auto type = take(xcb_get_property_reply(c, a.type, &e), e);
    auto state = take(xcb_get_property_reply(c, a.state, &e), e);
    auto extents = take(xcb_get_property_reply(c, a.extents, &e), e);
    auto geometry = take(xcb_get_geometry_reply(c, a.geometry, &e), e);
    auto origin = take(xcb_translate_coordinates_reply(c, a.origin, &e), e);
    if (!attrs) continue;  // gone meanwhile
    // Masks are per connection, and this is Qt's: add ours to whatever it asked for. Another of
    // our watchers may have taken ours away again; then it is added once more.
    auto known = watched_.find(w);
    const uint32_t before = known != watched_.end() ? known->second : attrs->your_event_mask;
    if ((attrs->your_event_mask & kWanted) != kWanted) x_->select(w, attrs->your_event_mask | kWanted);
    stillWatched[w] = before;
    if (!geometry || !origin) continue;

    const std::vector<xcb_atom_t> types = propertyValues<xcb_atom_t>(type.p);
    const bool normal = types.empty() || x_->carrying.count(types.front()) > 0;  // the first type it knows wins
    bool hidden = false, fullscreen = false;
    for (xcb_atom_t s : propertyValues<xcb_atom_t>(state.p)) {
      hidden = hidden || s == x_->hidden;
      fullscreen = fullscreen || s == x_->fullscreen;
    }
    const bool viewable = attrs->map_state == XCB_MAP_STATE_VIEWABLE && !attrs->override_redirect;
    // The frame as the window manager draws it: the client plus its decorations.
    std::vector<uint32_t> ext = propertyValues<uint32_t>(extents.p);
    if (ext.size() != 4) ext = {0, 0, 0, 0};
    WindowFrame frame;
    frame.x = origin->dst_x - static_cast<int32_t>(ext[0]);
    frame.y = origin->dst_y - static_cast<int32_t>(ext[2]);
    frame.width = geometry->width + ext[0] + ext[1];
    frame.height = geometry->height + ext[2] + ext[3];
    stacked.push_back({frame, normal && viewable && !hidden && !fullscreen});
  }
  // Windows that left the list: their masks back, unless they are gone.
  for (const auto& [window, before] : watched_) {
    if (!stillWatched.count(window)) x_->select(window, before);
  }
  watched_ = std::move(stillWatched);

  std::vector<TopEdge> next = visibleTopEdges(stacked);
  if (next == tops_) return;
  tops_ = std::move(next);
  if (changed_) changed_();
}

bool X11WindowGrounds::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  auto watched = [this](xcb_window_t w) { return watched_.count(w) > 0; };
  switch (event->response_type & ~0x80) {
    case XCB_PROPERTY_NOTIFY: {
      const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (p->window == x_->root ? p->atom == x_->stacking
                                : watched(p->window) && (p->atom == x_->state || p->atom == x_->type || p->atom == x_->extents)) {
        refreshSoon();
      }
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      // The window manager tells a client of its frame's moves by a synthetic one.
      const auto* n = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (watched(n->window)) refreshSoon();
      break;
    }
    case XCB_MAP_NOTIFY: {
      const auto* n = reinterpret_cast<const xcb_map_notify_event_t*>(event);
      if (watched(n->window)) refreshSoon();
      break;
    }
    case XCB_UNMAP_NOTIFY: {
      const auto* n = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
      if (watched(n->window)) refreshSoon();
      break;
    }
    case XCB_DESTROY_NOTIFY: {
      const auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
      if (watched_.erase(d->window) > 0) refreshSoon();  // gone: nothing to give back
      break;
    }
    default: break;
  }
  return false;  // Qt needs these events as much as we do
}

}  // namespace tibbly::platform::x11
