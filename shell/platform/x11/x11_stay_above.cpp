#include "shell/platform/x11/x11_stay_above.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QLoggingCategory>
#include <algorithm>
#include <vector>

#include "shell/platform/x11/xcb_replies.h"

Q_LOGGING_CATEGORY(lcStayAbove, "tibbly.platform.above")

namespace tibbly::platform::x11 {

bool X11StayAbove::watch(QWindow* window) {
  if (!window || !qtConnection() || window->winId() == 0) return false;
  new X11StayAbove(window);  // owned by the window
  return true;
}

X11StayAbove::X11StayAbove(QWindow* window) : QObject(window), window_(window), exposed_(window->isExposed()) {
  window->installEventFilter(this);
}

bool X11StayAbove::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_ || event->type() != QEvent::Expose) return false;
  const bool exposed = window_->isExposed();
  // Mapped (again): looked at from the event loop, once this expose is handled.
  if (exposed && !exposed_ && !checkQueued_) {
    checkQueued_ = true;
    QMetaObject::invokeMethod(this, [this] {
      checkQueued_ = false;
      check();
    }, Qt::QueuedConnection);
  }
  exposed_ = exposed;
  return false;
}

void X11StayAbove::check() {
  xcb_connection_t* c = qtConnection();
  if (!c || !window_ || !window_->isExposed() || !(window_->flags() & Qt::WindowStaysOnTopHint)) return;
  if (stateAtom_ == 0) {
    const auto atoms = intern<3>(c, {"_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STAYS_ON_TOP"});
    stateAtom_ = atoms[0];
    aboveAtom_ = atoms[1];
    staysOnTopAtom_ = atoms[2];
  }
  if (stateAtom_ == XCB_ATOM_NONE || aboveAtom_ == XCB_ATOM_NONE) return;
  const auto id = static_cast<xcb_window_t>(window_->winId());
  xcb_generic_error_t* e = nullptr;
  auto state = take(xcb_get_property_reply(c, xcb_get_property(c, 0, id, stateAtom_, XCB_ATOM_ATOM, 0, 64), &e), e);
  if (!state) return;  // gone
  const std::vector<xcb_atom_t> states = propertyValues<xcb_atom_t>(state.p);
  if (std::find(states.begin(), states.end(), aboveAtom_) != states.end()) return;
  // Asked the way the manager expects of a mapped window: a message to the root.
  xcb_query_tree_cookie_t tree = xcb_query_tree(c, id);
  const xcb_window_t root = rootOf(c, tree);
  if (root == XCB_WINDOW_NONE) return;
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = id;
  m.type = stateAtom_;
  m.data.data32[0] = 1;  // add
  m.data.data32[1] = aboveAtom_;
  m.data.data32[2] = staysOnTopAtom_;
  m.data.data32[3] = 1;  // asked by the application
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&m));
  xcb_flush(c);
  ++requests_;
  qCInfo(lcStayAbove).noquote() << "window" << window_->objectName()
                                << "was mapped without staying above the others; asked again";
}

}  // namespace tibbly::platform::x11
