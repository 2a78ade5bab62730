#pragma once
// Moves of our frameless windows told to Qt without its round trip. Each ConfigureNotify makes Qt
// forget the window's frame extents, and its next move event asks the server for them again and
// waits: on a walk, one blocking _NET_FRAME_EXTENTS query per pixel for a frame that never
// changes. A pure move (the window manager's notice in root coordinates, same size, same screen)
// is handed to Qt's window-system entry point here instead, as Qt's own handler would hand it,
// and Qt keeps the window's geometry, move events and all. Anything else goes to Qt as before, as
// does everything where that entry point cannot be found.
#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QRect>
#include <QWindow>
#include <cstdint>
#include <unordered_map>

namespace tibbly::platform::x11 {

struct MoveNotice {
  bool fromWindowManager = false;  // sent by a client (the manager): root coordinates
  int x = 0, y = 0, width = 0, height = 0;
};

// Whether a notice is a pure move of a window Qt has at `current`, kept within `screen` (native
// pixels): the only kind taken from Qt.
bool isPureMove(const MoveNotice& notice, const QRect& current, const QRect& screen);

class X11MoveNotices final : public QAbstractNativeEventFilter {
 public:
  // Tells `window`'s pure moves to Qt directly for as long as it lives; false (and Qt goes on
  // alone) off X11 or where Qt's entry point is missing.
  static bool watch(QWindow* window);
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  using GeometryChange = void (*)(QWindow*, const QRect&);
  explicit X11MoveNotices(GeometryChange change) : change_(change) {}
  GeometryChange change_;
  std::unordered_map<uint32_t, QPointer<QWindow>> windows_;
};

}  // namespace tibbly::platform::x11
