#pragma once
// An in-memory, scriptable platform for tests: windows, monitors, tray, menus, opener and
// lifecycle that record what the core asked of them and fail on request.
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/platform/platform.h"

namespace tibbly::platform::dummy {

class DummyWindow final : public Window {
 public:
  PhysicalPoint position;
  PhysicalSize size;
  double scale = 1.0;
  bool visible = false;
  bool focused = false;
  bool ignoreCursor = false;
  int dragStarts = 0;
  std::set<std::string> failing;  // operation names that answer an error
  std::vector<std::string> calls;

  Expected<PhysicalPoint> outerPosition() override {
    if (failing.count("outerPosition")) return fail("position unavailable");
    return position;
  }
  Expected<PhysicalSize> outerSize() override {
    if (failing.count("outerSize")) return fail("size unavailable");
    return size;
  }
  Expected<double> scaleFactor() override {
    if (failing.count("scaleFactor")) return fail("scale unavailable");
    return scale;
  }
  Expected<void> setPosition(PhysicalPoint p) override {
    calls.push_back("setPosition");
    if (failing.count("setPosition")) return fail("move refused");
    position = p;
    return {};
  }
  Expected<void> setInnerSize(uint32_t w, uint32_t h) override {
    calls.push_back("setInnerSize");
    if (failing.count("setInnerSize")) return fail("resize refused");
    size = {static_cast<uint32_t>(std::round(w * scale)), static_cast<uint32_t>(std::round(h * scale))};
    return {};
  }
  Expected<bool> isVisible() override {
    if (failing.count("isVisible")) return fail("visibility unavailable");
    return visible;
  }
  Expected<void> show() override {
    calls.push_back("show");
    if (failing.count("show")) return fail("show refused");
    visible = true;
    return {};
  }
  Expected<void> hide() override {
    calls.push_back("hide");
    if (failing.count("hide")) return fail("hide refused");
    visible = false;
    focused = false;
    return {};
  }
  Expected<void> focus() override {
    calls.push_back("focus");
    if (failing.count("focus")) return fail("focus refused");
    focused = true;
    return {};
  }
  Expected<void> setIgnoreCursorEvents(bool ignore) override {
    calls.push_back("setIgnoreCursorEvents");
    if (failing.count("setIgnoreCursorEvents")) return fail("passthrough refused");
    ignoreCursor = ignore;
    return {};
  }
  Expected<void> startDragging() override {
    ++dragStarts;
    return {};
  }
};

class DummyWindows final : public WindowRegistry {
 public:
  std::map<std::string, DummyWindow> windows;
  Window* window(const std::string& label) override {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : &it->second;
  }
};

class DummyScreens final : public Screens {
 public:
  std::vector<MonitorBounds> list;
  std::optional<size_t> primary;  // index into list
  bool failMonitors = false;
  bool failPrimary = false;

  Expected<std::vector<MonitorBounds>> monitors() override {
    if (failMonitors) return fail("monitors unavailable");
    return list;
  }
  Expected<std::optional<MonitorBounds>> primaryMonitor() override {
    if (failPrimary) return fail("primary monitor unavailable");
    if (!primary) return std::optional<MonitorBounds>{};
    return std::optional<MonitorBounds>{list.at(*primary)};
  }
};

class DummyTray final : public Tray {
 public:
  std::string id;
  Menu menu;
  MenuHandler onMenu;
  std::function<void()> onLeftClick;
  int menuSets = 0;
  bool failCreate = false;
  bool failSetMenu = false;

  Expected<void> create(const std::string& trayId, const Menu& m, MenuHandler handler,
                        std::function<void()> click) override {
    if (failCreate) return fail("no status bar");
    id = trayId;
    menu = m;
    onMenu = std::move(handler);
    onLeftClick = std::move(click);
    return {};
  }
  bool exists(const std::string& trayId) const override { return !id.empty() && id == trayId; }
  Expected<void> setMenu(const std::string&, const Menu& m) override {
    if (failSetMenu) return fail("tray menu refused");
    menu = m;
    ++menuSets;
    return {};
  }
};

class DummyAppMenu final : public AppMenu {
 public:
  Menu menu;
  MenuHandler onMenu;
  int installs = 0;
  bool failInstall = false;
  Expected<void> install(const Menu& m, MenuHandler handler) override {
    if (failInstall) return fail("menu bar refused");
    menu = m;
    onMenu = std::move(handler);
    ++installs;
    return {};
  }
};

class DummyOpener final : public Opener {
 public:
  std::vector<std::string> urls;
  std::vector<std::string> paths;
  bool failing = false;
  Expected<void> openUrl(const std::string& url) override {
    if (failing) return fail("no handler");
    urls.push_back(url);
    return {};
  }
  Expected<void> openPath(const std::string& path) override {
    if (failing) return fail("no handler");
    paths.push_back(path);
    return {};
  }
};

class DummyDialogs final : public Dialogs {
 public:
  std::optional<std::string> answer;  // the chosen URL; nothing = cancelled
  std::vector<std::pair<std::string, std::vector<std::string>>> asked;
  Expected<std::optional<std::string>> openFile(const std::string& filterName,
                                                const std::vector<std::string>& extensions) override {
    asked.emplace_back(filterName, extensions);
    return answer;
  }
};

class DummySystem final : public SystemInfo {
 public:
  std::string locale = "en-US";
  std::optional<std::string> appData = "/tmp/tibbly-dummy-appdata";
  std::optional<std::string> resources = "/opt/tibbly/resources";
  std::string preferredLocale() override { return locale; }
  Expected<std::string> appDataDir() override {
    if (!appData) return fail("no home directory");
    return *appData;
  }
  Expected<std::string> resourceDir() override {
    if (!resources) return fail("no resource directory");
    return *resources;
  }
};

class DummyLifecycle final : public Lifecycle {
 public:
  std::vector<int> exits;
  int restarts = 0;
  int activations = 0;
  void exit(int status) override { exits.push_back(status); }
  void restart() override { ++restarts; }
  void activate() override { ++activations; }
};

class DummyAutostart final : public Autostart {
 public:
  bool enabled = false;
  bool failQuery = false;
  bool failEnable = false;
  bool failDisable = false;
  std::vector<std::string> calls;
  Expected<bool> isEnabled() override {
    calls.push_back("isEnabled");
    if (failQuery) return fail("login items unavailable");
    return enabled;
  }
  Expected<void> enable() override {
    calls.push_back("enable");
    if (failEnable) return fail("login item refused");
    enabled = true;
    return {};
  }
  Expected<void> disable() override {
    calls.push_back("disable");
    if (failDisable) return fail("login item refused");
    enabled = false;
    return {};
  }
};

// Everything at once, wired into a Platform.
struct DummyPlatform {
  DummyWindows windows;
  DummyScreens screens;
  DummyTray tray;
  DummyAppMenu appMenu;
  DummyOpener opener;
  DummyDialogs dialogs;
  DummySystem system;
  DummyLifecycle lifecycle;
  DummyAutostart autostart;

  Platform platform() {
    Platform p;
    p.windows = &windows;
    p.screens = &screens;
    p.tray = &tray;
    p.appMenu = &appMenu;
    p.opener = &opener;
    p.dialogs = &dialogs;
    p.system = &system;
    p.lifecycle = &lifecycle;
    p.autostart = &autostart;
    return p;
  }
  DummyWindow& window(const std::string& label) { return windows.windows[label]; }
};

}  // namespace tibbly::platform::dummy
