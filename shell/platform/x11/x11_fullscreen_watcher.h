#pragma once
// X11: the active window and whether it is full screen, from the window manager's properties
// (_NET_ACTIVE_WINDOW on the root, _NET_WM_STATE on the active window) as PropertyNotify events
// arrive on Qt's own xcb connection. No polling: the connection's event filter sees them.
#include <QAbstractNativeEventFilter>
#include <memory>

#include "shell/platform/fullscreen.h"

namespace tibbly::platform::x11 {

class X11FullscreenWatcher final : public FullscreenWatcher, public QAbstractNativeEventFilter {
 public:
  // Null unless the application runs on Qt's xcb platform. `anyWindow` is one of this program's
  // windows; its root is the one watched.
  static std::unique_ptr<X11FullscreenWatcher> create(uint64_t anyWindow);
  ~X11FullscreenWatcher() override;

  void start(std::function<void()> changed) override;
  ActiveWindowState active() const override { return state_; }
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct Connection;
  explicit X11FullscreenWatcher(std::unique_ptr<Connection> connection);
  void refresh();
  void watchClient(uint32_t window);

  std::unique_ptr<Connection> x_;
  uint32_t watched_ = 0;      // the active client whose events we asked for
  uint32_t watchedMask_ = 0;  // what this connection asked of it before: given back afterwards
  ActiveWindowState state_;
  bool activeIsOwn_ = false;  // the active window is one of ours
  std::function<void()> changed_;
  bool started_ = false;
};

}  // namespace tibbly::platform::x11
