#pragma once
// The real platform on Qt: windows, screens, tray, application menu, opener, system information
// and lifecycle. The global input hook comes from x11/ or macos/.
#include <QIcon>
#include <QPointer>
#include <atomic>
#include <map>
#include <memory>

#include "shell/platform/platform.h"
#include "shell/platform/qt/qt_coordinates.h"
#include "shell/platform/qt/qt_window.h"
#include "shell/platform/window_config.h"

#include <QMenu>
class QMenuBar;
class QSystemTrayIcon;

namespace tibbly::platform::qt {

class QtWindows final : public WindowRegistry {
 public:
  QtWindow& create(const WindowConfig& config);
  Window* window(const std::string& label) override;
  QtWindow* qtWindow(const std::string& label);
  // Destroys every window with its content (ordered shutdown only).
  void clear() { windows_.clear(); }

 private:
  std::map<std::string, std::unique_ptr<QtWindow>> windows_;
};

class QtScreens final : public Screens {
 public:
  Expected<std::vector<MonitorBounds>> monitors() override;
  Expected<std::optional<MonitorBounds>> primaryMonitor() override;
};

class QtTray final : public Tray {
 public:
  explicit QtTray(QIcon icon) : icon_(std::move(icon)) {}
  ~QtTray() override;
  Expected<void> create(const std::string& id, const Menu& menu, MenuHandler onMenu,
                        std::function<void()> onLeftClick) override;
  bool exists(const std::string& id) const override;
  Expected<void> setMenu(const std::string& id, const Menu& menu) override;

 private:
  QIcon icon_;
  std::string id_;
  QSystemTrayIcon* icon_item_ = nullptr;
  std::unique_ptr<QMenu> menu_;
  MenuHandler onMenu_;
};

// macOS: the global menu bar. Elsewhere there is none, so the menu goes into the menu bar of the
// window that is attached (the settings window).
class QtAppMenu final : public AppMenu {
 public:
  ~QtAppMenu() override;
  Expected<void> install(const Menu& menu, MenuHandler onMenu) override;
  // The menu goes into this window's bar...
  void attach(QMenuBar* bar);
  // ...or into the system's own menu bar (macOS), which a parentless bar stands for.
  void useGlobalMenuBar();

 private:
  void rebuild();
  QMenuBar* globalBar_ = nullptr;
  QPointer<QMenuBar> bar_;
  QPointer<QMenu> top_;
  Menu menu_;
  MenuHandler onMenu_;
  bool installed_ = false;
};

class QtOpener final : public Opener {
 public:
  Expected<void> openUrl(const std::string& url) override;
  Expected<void> openPath(const std::string& path) override;
};

// QFileDialog on the main thread; the calling worker thread waits for it.
class QtDialogs final : public Dialogs {
 public:
  Expected<std::optional<std::string>> openFile(const std::string& filterName,
                                                const std::vector<std::string>& extensions) override;
  // Shutdown: from now on every dialog, also one already asked for, answers "cancelled" unshown.
  void close() { closed_ = true; }

 private:
  std::atomic<bool> closed_{false};
};

class QtSystemInfo final : public SystemInfo {
 public:
  explicit QtSystemInfo(std::string bundleId) : bundleId_(std::move(bundleId)) {}
  std::string preferredLocale() override;
  Expected<std::string> appDataDir() override;
  Expected<std::string> resourceDir() override;

 private:
  std::string bundleId_;
};

class QtLifecycle final : public Lifecycle {
 public:
  void exit(int status) override;
  // Ends the event loop; startAgainIfRequested() then starts the new process.
  void restart() override;
  void activate() override;
  // After the ordered shutdown: the new instance must not find this one still holding the data.
  void startAgainIfRequested();
  // Runs first in exit() and restart().
  std::function<void()> beforeExit;
  // Takes over starting the new process when it answers true (after an update).
  std::function<bool()> startAgain;
  std::function<void()> activateApplication;

 private:
  bool restartRequested_ = false;
};

// Fills a QMenu from a menu model; each item reports its id.
void populateMenu(QMenu* target, const Menu& menu, const MenuHandler& onMenu);
std::unique_ptr<QMenu> buildQMenu(const Menu& menu, const MenuHandler& onMenu);

}  // namespace tibbly::platform::qt
