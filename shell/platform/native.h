#pragma once
// What differs per operating system, made by the one implementation CMake builds in:
// linux/native_linux.cpp (X11, XDG autostart) or macos/native_macos.cpp (Quartz, launch agent).
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "shell/platform/image_surface.h"
#include "shell/platform/platform.h"
#include "shell/platform/screen_map.h"
#include "shell/platform/window_config.h"
#include "shell/platform/window_grounds.h"

namespace tibbly::platform {

struct NativeSettings {
  std::string program;  // the executable start at login runs
  std::string bundleId;
  std::string productName;
  std::string description;
  // Kept current by the main thread; the input hook reads it on its own thread.
  std::shared_ptr<const ScreenMap> screens;
};

struct Native {
  std::unique_ptr<Autostart> autostart;
  // Any thread: touches no Qt object.
  std::function<std::unique_ptr<InputHook>()> makeInputHook;
  // True where the system shows the application menu in its own menu bar (macOS); elsewhere it
  // goes into the settings window.
  bool globalMenuBar = false;
  // X11: a window that should be shown but stays unmapped (see MapKeeper) is mapped again.
  bool keepWindowsMapped = false;
  // Main thread, once the native window exists: what Qt's flags cannot say (window level).
  std::function<void(QWidget*, const WindowConfig&)> adjustWindow;
  // Main thread: moves a shown frameless window's top-left to a point in physical pixels with a
  // single request to the window system; false (or null) where it cannot, and Qt moves it.
  std::function<bool(uint64_t window, PhysicalPoint topLeft)> moveWindow;
  // Main thread, before the window is resized, shown, hidden or handed to the window manager:
  // whatever moveWindow left to catch up with is caught up with now. Null where nothing is.
  std::function<void(uint64_t window)> settleWindow;
  // Main thread: watches the other programs' windows for the pet to walk on; null where this
  // system cannot tell. `anyWindow` is one of this program's native windows.
  std::function<std::unique_ptr<WindowGroundsWatcher>(uint64_t anyWindow)> makeGroundsWatcher;
  // Main thread: images kept by the window system for one native window (see ImageSurface); null,
  // or a null surface, where it has none for that window.
  std::function<std::unique_ptr<ImageSurface>(uint64_t window)> makeImageSurface;
  // Brings the application to the front; a shown window of an inactive application does not.
  std::function<void()> activateApplication;
};

Native makeNative(const NativeSettings& settings);

// How this system relates pixels to points across screens (see PhysicalLayout).
PhysicalLayout nativePhysicalLayout();

}  // namespace tibbly::platform
