#pragma once
// Moves of our frameless windows, told to Qt without a round trip and, while we move a window
// ourselves, without a notice per move.
//
// Each ConfigureNotify makes Qt forget the window's frame extents, and its next move event asks
// the server for them again and waits: on a walk, one blocking _NET_FRAME_EXTENTS query per pixel
// for a frame that never changes. A pure move (the window manager's notice in root coordinates,
// same size, same screen) is handed to Qt's window-system entry point here instead, as Qt's own
// handler would hand it, and Qt keeps the window's geometry, move events and all. With nothing
// else queued it is handled at once, so a move costs no extra turn of the event loop.
//
// Better still, a run of moves we make ourselves (a walk: sixty a second) need not be heard of at
// all. For as long as it lasts the window stops listening to structure notices, which wakes
// neither Qt's event thread nor the main thread per move, and Qt is told each position as it is
// asked for. When the moves stop, or before anything else changes the window, it listens again
// and Qt is told the window's real state (position, size, mapped or not) once, in the notices it
// missed. Anything else goes to Qt as before, as does everything where the entry point is missing.
#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWindow>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace tibbly::platform::x11 {

struct MoveNotice {
  bool fromWindowManager = false;  // sent by a client (the manager): root coordinates
  int x = 0, y = 0, width = 0, height = 0;
};

// Whether a notice is a pure move of a window Qt has at `current`, kept within `screen` (native
// pixels): the only kind taken from Qt.
bool isPureMove(const MoveNotice& notice, const QRect& current, const QRect& screen);

class X11MoveNotices final : public QObject, public QAbstractNativeEventFilter {
 public:
  // How long after our last move a window listens again.
  static constexpr int kQuietMs = 250;

  // Tells `window`'s pure moves to Qt directly for as long as it lives; false (and Qt goes on
  // alone) off X11 or where Qt's entry point is missing.
  static bool watch(QWindow* window);
  // Moves a window's top-left to (x, y), native pixels, with one request. A watched, shown window
  // moved within its screen is moved quietly (above); any other is moved plainly and Qt hears of
  // it from the window manager. False where no request could be sent.
  static bool move(uint64_t window, int32_t x, int32_t y);
  // The window listens again now, and Qt catches up with it.
  static void settle(uint64_t window);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using GeometryChange = void (*)(QWindow*, const QRect&);
  using EventsQueued = int (*)();
  struct QtEntries {
    GeometryChange queued;
    GeometryChange now;    // null where Qt lacks it
    EventsQueued pending;  // null with `now`
  };
  struct Watched {
    QPointer<QWindow> window;
    std::optional<uint32_t> heard;  // while quiet: the event mask it listens with otherwise
    int64_t lastQuietMoveMs = 0;  // on clock_
  };

  // A watched window as Qt has it, native pixels: while it is alive with that native window.
  struct QtSide {
    QWindow* window;
    QRect geometry;
    QRect screen;
  };

  explicit X11MoveNotices(QtEntries qt);
  static std::optional<QtSide> qtSide(uint32_t id, const Watched& w);
  static X11MoveNotices* instance();
  bool moveQuietly(uint32_t id, Watched& w, int32_t x, int32_t y);
  void listenAgain(uint32_t id, Watched& w);
  void listenAgainWhenStill();
  void tellQt(QWindow* window, const QRect& geometry);

  QtEntries qt_;
  std::unordered_map<uint32_t, Watched> windows_;
  QTimer still_;
  QElapsedTimer clock_;
};

}  // namespace tibbly::platform::x11
