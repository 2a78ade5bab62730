#include "shell/platform/native.h"
#include "shell/platform/linux/xdg_autostart.h"
#include "shell/platform/qt/fullscreen_keeper.h"
#include "shell/platform/x11/x11_fullscreen_watcher.h"
#include "shell/platform/x11/x11_image_surface.h"
#include "shell/platform/x11/x11_input_hook.h"
#include "shell/platform/x11/x11_move_notices.h"
#include "shell/platform/x11/x11_stay_above.h"
#include "shell/platform/x11/x11_window_grounds.h"

namespace tibbly::platform {

Native makeNative(const NativeSettings& s) {
  Native n;
  n.autostart = std::make_unique<linux_desktop::XdgAutostart>(s.program, s.bundleId, s.productName, s.description);
  n.makeInputHook = [screens = s.screens] { return std::make_unique<x11::X11InputHook>(screens); };
  n.globalMenuBar = false;
  n.keepWindowsMapped = true;
  // Stay-on-top and activation are the window manager's business here; Qt's hints say it all. A
  // window kept above the others steps aside while a full-screen window is active on its monitor
  // (X11 only: elsewhere nobody tells).
  n.adjustWindow = [](QWidget* widget, const WindowConfig& config) {
    // A frameless window's frame never changes as it moves (the pet moves a pixel at a time).
    if (!config.decorations) x11::X11MoveNotices::watch(widget->windowHandle());
    if (config.alwaysOnTop) x11::X11StayAbove::watch(widget->windowHandle());
    auto* host = qobject_cast<qt::HostWidget*>(widget);
    if (!config.alwaysOnTop || !host) return;
    if (auto watcher = x11::X11FullscreenWatcher::create(widget->winId())) {
      new qt::FullscreenKeeper(host, std::move(watcher));  // owned by the widget
    }
  };
  n.moveWindow = [](uint64_t window, PhysicalPoint p) { return x11::X11MoveNotices::move(window, p.x, p.y); };
  n.settleWindow = [](uint64_t window) { x11::X11MoveNotices::settle(window); };
  n.makeGroundsWatcher = [](uint64_t anyWindow) -> std::unique_ptr<WindowGroundsWatcher> {
    return x11::X11WindowGrounds::create(anyWindow);
  };
  n.makeImageSurface = [](uint64_t window) -> std::unique_ptr<ImageSurface> {
    return x11::X11ImageSurface::create(window);
  };
  n.activateApplication = [] {};
  return n;
}

}  // namespace tibbly::platform
