#pragma once
// X11: the windows the pet may stand on, from the window manager's stacking list
// (_NET_CLIENT_LIST_STACKING), each client's type, state and frame extents (_NET_WM_WINDOW_TYPE,
// _NET_WM_STATE, _NET_FRAME_EXTENTS) and its place. Read again when PropertyNotify, ConfigureNotify,
// MapNotify, UnmapNotify or DestroyNotify arrive on Qt's own xcb connection; nothing is polled.
#include <QAbstractNativeEventFilter>
#include <map>
#include <memory>

#include "shell/platform/window_grounds.h"

namespace tibbly::platform::x11 {

class X11WindowGrounds final : public WindowGroundsWatcher, public QAbstractNativeEventFilter {
 public:
  // Null unless the application runs on Qt's xcb platform with a window manager that keeps the
  // stacking list. `anyWindow` is one of this program's windows; its root is the one watched.
  static std::unique_ptr<X11WindowGrounds> create(uint64_t anyWindow);
  ~X11WindowGrounds() override;

  void start(std::function<void()> changed) override;
  std::vector<TopEdge> tops() const override { return tops_; }
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct Connection;
  explicit X11WindowGrounds(std::unique_ptr<Connection> connection);
  // Reads everything again on the next turn of the event loop: a moving window sends a burst.
  void refreshSoon();
  void refresh();

  std::unique_ptr<Connection> x_;
  // The clients whose events we asked for, with what this connection asked of them before.
  std::map<uint32_t, uint32_t> watched_;
  std::vector<TopEdge> tops_;
  std::function<void()> changed_;
  bool started_ = false;
  bool refreshPending_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tibbly::platform::x11
