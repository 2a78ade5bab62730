// Written against the documented AppKit API through the Objective-C runtime's C interface; it
// cannot be compiled on the Linux machines this project is built on.
#include <objc/message.h>
#include <objc/runtime.h>

#include "shell/platform/macos/launch_agent.h"
#include "shell/platform/macos/mac_decisions.h"
#include "shell/platform/macos/macos_input_hook.h"
#include "shell/platform/macos/mac_window_grounds.h"
#include "shell/platform/native.h"

namespace tibbly::platform {

namespace {

id send(id target, const char* selector) {
  return reinterpret_cast<id (*)(id, SEL)>(objc_msgSend)(target, sel_registerName(selector));
}

}  // namespace

Native makeNative(const NativeSettings& s) {
  Native n;
  n.autostart = std::make_unique<macos::LaunchAgentAutostart>(s.program, s.bundleId);
  // Event tap positions are already points with the origin at the primary display's top-left.
  n.makeInputHook = [] { return std::make_unique<macos::MacInputHook>(); };
  n.globalMenuBar = true;
  n.makeGroundsWatcher = [](uint64_t) -> std::unique_ptr<WindowGroundsWatcher> {
    return std::make_unique<macos::MacWindowGrounds>();
  };
  n.adjustWindow = [](QWidget* widget, const WindowConfig& config) {
    // winId() is the NSView; its window gets the level (Qt's stay-on-top would give 8).
    id view = reinterpret_cast<id>(widget->winId());
    id window = view ? send(view, "window") : nullptr;
    if (!window) return;
    // The collection behaviour first: a level change makes AppKit check it.
    const auto behaviour = reinterpret_cast<unsigned long (*)(id, SEL)>(objc_msgSend)(
        window, sel_registerName("collectionBehavior"));
    reinterpret_cast<void (*)(id, SEL, unsigned long)>(objc_msgSend)(
        window, sel_registerName("setCollectionBehavior:"),
        static_cast<unsigned long>(macos::collectionBehaviorFor(config, behaviour)));
    reinterpret_cast<void (*)(id, SEL, long)>(objc_msgSend)(window, sel_registerName("setLevel:"),
                                                           macos::windowLevelFor(config));
  };
  n.activateApplication = [] {
    id app = send(reinterpret_cast<id>(objc_getClass("NSApplication")), "sharedApplication");
    reinterpret_cast<void (*)(id, SEL, BOOL)>(objc_msgSend)(app, sel_registerName("activateIgnoringOtherApps:"), YES);
  };
  return n;
}

}  // namespace tibbly::platform
