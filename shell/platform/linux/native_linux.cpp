#include "shell/platform/native.h"
#include "shell/platform/linux/xdg_autostart.h"
#include "shell/platform/x11/x11_input_hook.h"

namespace tibbly::platform {

Native makeNative(const NativeSettings& s) {
  Native n;
  n.autostart = std::make_unique<linux_desktop::XdgAutostart>(s.program, s.bundleId, s.productName, s.description);
  n.makeInputHook = [screens = s.screens] { return std::make_unique<x11::X11InputHook>(screens); };
  n.globalMenuBar = false;
  n.keepWindowsMapped = true;
  // Stay-on-top and activation are the window manager's business here; Qt's hints say it all.
  n.adjustWindow = [](QWidget*, const WindowConfig&) {};
  n.activateApplication = [] {};
  return n;
}

}  // namespace tibbly::platform
