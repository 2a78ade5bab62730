#pragma once
// X11: a window kept above the others asks for it in its _NET_WM_STATE before each map, and the
// window manager keeps the state from then on. Hidden and shown again before the manager has
// handled the hiding (MapKeeper does that when it maps a window again), the window loses it: the
// manager clears the property as it lets go of the window, after the new request was written,
// and then manages the window again without it. StayAbove looks once after each map and asks the
// manager again when the state is missing. Once only: a user who takes the window out of the top
// layer through the manager's own menu keeps that choice until the next map.
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <cstdint>

namespace tibbly::platform::x11 {

class X11StayAbove final : public QObject {
 public:
  // Watches a native window that asks to stay on top; owned by it. False when not on X11.
  static bool watch(QWindow* window);
  int requests() const { return requests_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit X11StayAbove(QWindow* window);
  void check();

  QPointer<QWindow> window_;
  bool exposed_ = false;
  bool checkQueued_ = false;
  int requests_ = 0;
  uint32_t stateAtom_ = 0, aboveAtom_ = 0, staysOnTopAtom_ = 0;
};

}  // namespace tibbly::platform::x11
