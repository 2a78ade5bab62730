#include "shell/platform/qt/qt_platform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QThread>
#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QUrl>

#include "shell/platform/qt/qt_coordinates.h"

Q_LOGGING_CATEGORY(lcPlatform, "tibbly.platform")

namespace tibbly::platform::qt {

namespace {

MonitorBounds boundsOf(const ScreenFrame& f) {
  return {f.physicalX, f.physicalY, static_cast<uint32_t>(f.physicalWidth()), static_cast<uint32_t>(f.physicalHeight())};
}

}  // namespace

QtWindow& QtWindows::create(const WindowConfig& config) {
  auto window = std::make_unique<QtWindow>(config);
  QtWindow& ref = *window;
  windows_[config.label] = std::move(window);
  return ref;
}

Window* QtWindows::window(const std::string& label) { return qtWindow(label); }

QtWindow* QtWindows::qtWindow(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

Expected<std::vector<MonitorBounds>> QtScreens::monitors() {
  std::vector<MonitorBounds> out;
  for (const ScreenFrame& f : screenFrames()) out.push_back(boundsOf(f));
  return out;
}

Expected<std::optional<MonitorBounds>> QtScreens::primaryMonitor() {
  for (const ScreenFrame& f : screenFrames()) {
    if (f.primary) return std::optional<MonitorBounds>{boundsOf(f)};
  }
  return std::optional<MonitorBounds>{};
}

void populateMenu(QMenu* target, const Menu& menu, const MenuHandler& onMenu) {
  for (const MenuItem& item : menu.items) {
    if (item.isSeparator()) {
      target->addSeparator();
      continue;
    }
    QAction* action = target->addAction(QString::fromStdString(item.text));
    action->setObjectName(QString::fromStdString(item.id));
    // Otherwise macOS moves "Settings..." and "Quit" into its own application menu by their text.
    action->setMenuRole(QAction::NoRole);
    // Queued: the menu closes before the action (which may hide windows or quit) runs.
    QObject::connect(action, &QAction::triggered, target, [onMenu, id = item.id] {
      QMetaObject::invokeMethod(QCoreApplication::instance(), [onMenu, id] { onMenu(id); }, Qt::QueuedConnection);
    });
  }
}

std::unique_ptr<QMenu> buildQMenu(const Menu& menu, const MenuHandler& onMenu) {
  auto qmenu = std::make_unique<QMenu>(QString::fromStdString(menu.title));
  populateMenu(qmenu.get(), menu, onMenu);
  return qmenu;
}

QtTray::~QtTray() { delete icon_item_; }

Expected<void> QtTray::create(const std::string& id, const Menu& menu, MenuHandler onMenu,
                              std::function<void()> onLeftClick) {
  if (icon_item_) return fail("status-bar item already exists: " + id);
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    // Not fatal: the icon docks as soon as a tray host appears.
    qCWarning(lcPlatform) << "no system tray is available yet; the tray icon appears when one starts";
  }
  id_ = id;
  onMenu_ = std::move(onMenu);
  icon_item_ = new QSystemTrayIcon(icon_);
  menu_ = buildQMenu(menu, onMenu_);
  icon_item_->setContextMenu(menu_.get());
  QObject::connect(icon_item_, &QSystemTrayIcon::activated, icon_item_,
                   [onLeftClick = std::move(onLeftClick)](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger) onLeftClick();
                   });
  icon_item_->show();
  return {};
}

bool QtTray::exists(const std::string& id) const { return icon_item_ && id == id_; }

Expected<void> QtTray::setMenu(const std::string& id, const Menu& menu) {
  if (!exists(id)) return fail("no status-bar item " + id);
  auto fresh = buildQMenu(menu, onMenu_);
  QStringList texts;
  for (const MenuItem& item : menu.items) texts << QString::fromStdString(item.text);
  qCDebug(lcPlatform).noquote() << "tray menu:" << texts.join(" | ");
  icon_item_->setContextMenu(fresh.get());
  menu_ = std::move(fresh);
  return {};
}

QtAppMenu::~QtAppMenu() { delete globalBar_; }

Expected<void> QtAppMenu::install(const Menu& menu, MenuHandler onMenu) {
  menu_ = menu;
  onMenu_ = std::move(onMenu);
  installed_ = true;
  rebuild();
  return {};
}

void QtAppMenu::useGlobalMenuBar() {
  if (!globalBar_) globalBar_ = new QMenuBar(nullptr);
  attach(globalBar_);
}

void QtAppMenu::attach(QMenuBar* bar) {
  bar_ = bar;
  rebuild();
}

void QtAppMenu::rebuild() {
  if (!bar_ || !installed_) return;
  // clear() only drops the actions; the old menu itself would stay, hidden and still connected.
  bar_->clear();
  if (top_) top_->deleteLater();
  top_ = bar_->addMenu(QString::fromStdString(menu_.title));
  top_->setObjectName("app-menu");
  populateMenu(top_, menu_, onMenu_);
  QStringList texts;
  for (const MenuItem& item : menu_.items) {
    if (!item.text.empty()) texts << QString::fromStdString(item.text);
  }
  qCDebug(lcPlatform).noquote() << "app menu:" << texts.join(" | ");
}

Expected<void> QtOpener::openUrl(const std::string& url) {
  const QUrl u(QString::fromStdString(url));
  if (!u.isValid()) return fail("invalid URL " + url);
  if (!QDesktopServices::openUrl(u)) return fail("no application could open " + url);
  return {};
}

Expected<void> QtOpener::openPath(const std::string& path) {
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)))) {
    return fail("no application could open " + path);
  }
  return {};
}

Expected<std::optional<std::string>> QtDialogs::openFile(const std::string& filterName,
                                                        const std::vector<std::string>& extensions) {
  QStringList patterns;
  for (const auto& ext : extensions) patterns << "*." + QString::fromStdString(ext);
  const QString filter = QString::fromStdString(filterName) + " (" + patterns.join(' ') + ")";
  QUrl chosen;
  auto ask = [&] {
    if (!closed_) chosen = QFileDialog::getOpenFileUrl(nullptr, QString(), QUrl(), filter);
  };
  if (closed_) return std::optional<std::string>{};
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return fail("no application to show the dialog");
  if (QThread::currentThread() == app->thread()) {
    ask();
  } else {
    QMetaObject::invokeMethod(app, ask, Qt::BlockingQueuedConnection);
  }
  if (chosen.isEmpty()) return std::optional<std::string>{};
  return std::optional<std::string>{chosen.toString(QUrl::FullyEncoded).toStdString()};
}

std::string QtSystemInfo::preferredLocale() {
  const QStringList languages = QLocale::system().uiLanguages();
  return languages.isEmpty() ? std::string() : languages.first().toStdString();
}

Expected<std::string> QtSystemInfo::appDataDir() {
#ifdef Q_OS_MACOS
  const QString root = QDir::homePath() + "/Library/Application Support";
#else
  const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
  if (root.isEmpty()) return fail("the user's data directory is unknown");
  return (root + "/" + QString::fromStdString(bundleId_)).toStdString();
}

Expected<std::string> QtSystemInfo::resourceDir() {
  const QString appDir = QCoreApplication::applicationDirPath();
  if (appDir.isEmpty()) return fail("the executable's directory is unknown");
#ifdef Q_OS_MACOS
  return QDir::cleanPath(appDir + "/../Resources").toStdString();
#else
  // Build tree: resources beside the executable; installed: <prefix>/share/tibbly.
  if (QFileInfo(appDir + "/resources").isDir()) return (appDir + "/resources").toStdString();
  return QDir::cleanPath(appDir + "/../share/tibbly").toStdString();
#endif
}

void QtLifecycle::exit(int status) {
  if (beforeExit) beforeExit();
  QCoreApplication::exit(status);
}

void QtLifecycle::restart() {
  if (beforeExit) beforeExit();
  // The new process starts only after this one has shut down and let go of its data folder.
  restartRequested_ = true;
  QCoreApplication::exit(0);
}

void QtLifecycle::activate() {
  if (activateApplication) activateApplication();
}

void QtLifecycle::startAgainIfRequested() {
  if (!restartRequested_) return;
  if (startAgain && startAgain()) return;
  const QString program = QCoreApplication::applicationFilePath();
  if (!QProcess::startDetached(program, {})) {
    qCWarning(lcPlatform) << "unable to start" << program << "again";
  }
}

}  // namespace tibbly::platform::qt
