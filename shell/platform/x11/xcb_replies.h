#pragma once
// Small helpers for xcb replies on Qt's own connection: replies freed when they go out of scope,
// errors dropped, atoms looked up by name.
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace tibbly::platform::x11 {

template <typename T>
struct Freed {
  T* p;
  ~Freed() { std::free(p); }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// `error` by reference: it is read only after the reply call has filled it, whatever the order in
// which the arguments were evaluated.
template <typename T>
Freed<T> take(T* reply, xcb_generic_error_t*& error) {
  std::free(error);
  error = nullptr;
  return Freed<T>{reply};
}

// Qt's own connection, so that our requests stay in order with Qt's; null when not on X11.
inline xcb_connection_t* qtConnection() {
#if QT_CONFIG(xcb)
  auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return native ? native->connection() : nullptr;
#else
  return nullptr;
#endif
}

// Several atoms in one round trip: every request goes out before the first answer is awaited.
template <size_t N>
std::array<xcb_atom_t, N> intern(xcb_connection_t* c, const std::array<std::string_view, N>& names) {
  std::array<xcb_intern_atom_cookie_t, N> cookies{};
  for (size_t i = 0; i < N; ++i) {
    cookies[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(names[i].size()), names[i].data());
  }
  std::array<xcb_atom_t, N> atoms{};
  for (size_t i = 0; i < N; ++i) {
    xcb_generic_error_t* e = nullptr;
    auto r = take(xcb_intern_atom_reply(c, cookies[i], &e), e);
    atoms[i] = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  return atoms;
}

// The values of a 32-bit property (atoms, windows, cardinals); none for another format.
template <typename T>
std::vector<T> propertyValues(const xcb_get_property_reply_t* r) {
  if (!r || r->format != 32) return {};
  const auto* v = static_cast<const T*>(xcb_get_property_value(r));
  return std::vector<T>(v, v + xcb_get_property_value_length(r) / 4);
}

// Sets our event mask on a window of another client. Errors (the window went away meanwhile) are
// collected here instead of reaching Qt's error log.
inline void selectEvents(xcb_connection_t* c, xcb_window_t w, uint32_t mask) {
  xcb_void_cookie_t cookie = xcb_change_window_attributes_checked(c, w, XCB_CW_EVENT_MASK, &mask);
  std::free(xcb_request_check(c, cookie));
}

// The root window from a tree query about a window; XCB_WINDOW_NONE when the window is gone.
inline xcb_window_t rootOf(xcb_connection_t* c, xcb_query_tree_cookie_t asked) {
  xcb_generic_error_t* e = nullptr;
  auto tree = take(xcb_query_tree_reply(c, asked, &e), e);
  return tree ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
}

}  // namespace tibbly::platform::x11
