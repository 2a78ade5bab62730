#pragma once
// The operating system, one small interface per facility. qt/ (with x11/ or macos/ parts) is the
// real one; dummy/ is an in-memory one for tests.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format/device.h"
#include "format/window_bounds.h"
#include "format/expected.h"
#include "shell/platform/window.h"

namespace tibbly::platform {

// Windows by label ("main", "settings"); null when the label is unknown.
class WindowRegistry {
 public:
  virtual ~WindowRegistry() = default;
  virtual Window* window(const std::string& label) = 0;
};

class Screens {
 public:
  virtual ~Screens() = default;
  // Full frames in physical pixels, in the platform's order.
  virtual Expected<std::vector<MonitorBounds>> monitors() = 0;
  // std::nullopt when no monitor is primary.
  virtual Expected<std::optional<MonitorBounds>> primaryMonitor() = 0;
};

// A menu as plain data: what the core builds, what the platform shows.
struct MenuItem {
  std::string id;  // empty for a separator
  std::string text;
  bool isSeparator() const { return id.empty(); }
  bool operator==(const MenuItem&) const = default;
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
  bool operator==(const Menu&) const = default;
};

using MenuHandler = std::function<void(const std::string& id)>;

class Tray {
 public:
  virtual ~Tray() = default;
  // Creates the status-bar item; onLeftClick runs when the left button is released on it.
  virtual Expected<void> create(const std::string& id, const Menu& menu, MenuHandler onMenu,
                                std::function<void()> onLeftClick) = 0;
  virtual bool exists(const std::string& id) const = 0;
  virtual Expected<void> setMenu(const std::string& id, const Menu& menu) = 0;
};

class AppMenu {
 public:
  virtual ~AppMenu() = default;
  virtual Expected<void> install(const Menu& menu, MenuHandler onMenu) = 0;
};

class Opener {
 public:
  virtual ~Opener() = default;
  virtual Expected<void> openUrl(const std::string& url) = 0;
  virtual Expected<void> openPath(const std::string& path) = 0;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A native open-file dialog for one file, with one named filter of extensions (without dots).
  // Blocks the calling thread (never the main thread) until the user decides. The answer is the
  // chosen item as a URL ("file:///..." for a local file), or nothing when cancelled.
  virtual Expected<std::optional<std::string>> openFile(const std::string& filterName,
                                                        const std::vector<std::string>& extensions) = 0;
};

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  // First preferred locale, e.g. "zh-Hans-CN"; empty when there is none.
  virtual std::string preferredLocale() = 0;
  virtual Expected<std::string> appDataDir() = 0;
  virtual Expected<std::string> resourceDir() = 0;
};

// Start at login for the running program, registered with the user's session.
class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual Expected<bool> isEnabled() = 0;
  virtual Expected<void> enable() = 0;
  virtual Expected<void> disable() = 0;
};

class Lifecycle {
 public:
  virtual ~Lifecycle() = default;
  // Orderly exit of the event loop with this status.
  virtual void exit(int status) = 0;
  // Starts the executable again as a new process, then exits this one.
  virtual void restart() = 0;
  // Brings the application to the front, as a click on its icon would (macOS: a window shown by an
  // inactive application stays behind the active one's).
  virtual void activate() = 0;
};

// A raw event from the global input hook, before classification.
struct RawInputEvent {
  enum class Type { KeyDown, KeyUp, ButtonDown, ButtonUp, Move, Wheel, Other };
  Type type = Type::Other;
  std::string name;  // key or button name ("KeyA", "Left", "Right", "Middle", ...)
  PointerPosition position;
};

class InputHook {
 public:
  virtual ~InputHook() = default;
  // Blocks while delivering events on the calling thread; returns an error when the hook cannot
  // be installed or breaks down, or success when delivery moved to the main event loop or stop()
  // was called.
  virtual Expected<void> run(const std::function<void(const RawInputEvent&)>& callback) = 0;
  // Any thread, any time (also before run() and after it returned): ends delivery; a blocked run()
  // returns soon after. No callback runs once run() has returned and stop() was called.
  virtual void stop() = 0;
};

struct Platform {
  WindowRegistry* windows = nullptr;
  Screens* screens = nullptr;
  Tray* tray = nullptr;
  AppMenu* appMenu = nullptr;
  Opener* opener = nullptr;
  Dialogs* dialogs = nullptr;
  SystemInfo* system = nullptr;
  Lifecycle* lifecycle = nullptr;
  Autostart* autostart = nullptr;
  std::function<std::unique_ptr<InputHook>()> makeInputHook;
};

}  // namespace tibbly::platform
