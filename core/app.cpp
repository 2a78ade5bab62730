#include "core/app.h"

#include <pthread.h>

#include <QApplication>
#include <QDir>
#include <QFileOpenEvent>
#include <QIcon>
#include <QLoggingCategory>
#include <QScreen>
#include <QStandardPaths>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/commands/commands.h"
#include "core/commands/grounds_commands.h"
#include "core/commands/package_commands.h"
#include "core/commands/update_commands.h"
#include "core/config.h"
#include "core/display_session.h"
#include "core/geometry.h"
#include "core/menus.h"
#include "core/opened_packages.h"
#include "core/visibility.h"
#include "shell/bridge/qt_executor.h"
#include "shell/files/atomic_file.h"
#include "shell/instance/single_instance.h"
#include "shell/memory/freed_memory.h"
#include "shell/platform/native.h"
#ifndef Q_OS_MACOS
#include "shell/platform/linux/session_bus_warmup.h"
#endif
#include "shell/platform/qt/map_keeper.h"
#include "shell/platform/qt/png_icon.h"
#include "shell/platform/qt/qt_coordinates.h"
#include "shell/platform/qt/qt_platform.h"
#include "shell/platform/qt/termination.h"
#include "shell/preferences/service.h"
#include "shell/updater/channel.h"
#include "shell/updater/install.h"
#include "shell/updater/relaunch.h"

Q_LOGGING_CATEGORY(lcApp, "tibbly.app")

// The icons are compiled into a static library: reference them so the linker keeps them.
// (Q_INIT_RESOURCE must be used outside any namespace.)
static void initIconResources() { Q_INIT_RESOURCE(icons); }

namespace tibbly::core {

namespace {

// The configuration is built on its own thread with an 8 MiB stack; the main thread waits.
struct ConfigJob {
  AppConfig config;
  std::string error;
};

void* buildConfigJob(void* arg) {
  auto* job = static_cast<ConfigJob*>(arg);
  try {
    job->config = buildConfig();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown failure";
  }
  return nullptr;
}

bool buildConfigOnThread(ConfigJob& job) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, buildConfigJob, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    job.error = "unable to start the configuration thread";
    return false;
  }
  pthread_join(thread, nullptr);
  return job.error.empty();
}

// Everything the core owns. Torn down in order by shutdown(): first what other threads may still
// call into, then the windows and their pages, then what the pages used.
struct Core {
  bridge::QtExecutor executor;
  bridge::Bridge bridge{executor};
  std::shared_ptr<platform::ScreenMap> screenMap = std::make_shared<platform::ScreenMap>();
  platform::Native native;
  platform::qt::QtWindows windows;
  platform::qt::QtScreens screens;
  std::unique_ptr<platform::qt::QtTray> tray;
  platform::qt::QtAppMenu appMenu;
  platform::qt::QtOpener opener;
  platform::qt::QtDialogs dialogs;
  std::unique_ptr<platform::qt::QtSystemInfo> system;
  platform::qt::QtLifecycle lifecycle;
  std::unique_ptr<preferences::PreferencesService> preferences;
  platform::Platform platform;
  std::unique_ptr<Context> context;
  std::unique_ptr<DeviceListener> listener;
  std::unique_ptr<packages::PetPackageStore> store;
  OpenedPackages opened;
  std::string appDataDir;  // resolved once by the setup step

  void shutdown();
};

void Core::shutdown() {
  // Nothing from the listener thread or the task pool arrives after this.
  if (listener) listener->stop();
  // A task may be waiting for the main thread (an import's file dialog): let such calls through,
  // answered "cancelled", until the pool is idle.
  dialogs.close();
  while (!QThreadPool::globalInstance()->waitForDone(50)) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  }
  executor.close();
  // The pages go with their windows; they unsubscribe from the bridge and let go of the store.
  windows.clear();
  if (preferences) (void)preferences->flush();
  preferences.reset();
  tray.reset();
  listener.reset();
  store.reset();
}

// The input hook maps root pixels to points on its own thread: it reads this copy, never Qt.
void keepScreenMapCurrent(platform::ScreenMap& map) {
  auto refresh = [&map] { map.set(platform::qt::screenFrames()); };
  refresh();
  auto watch = [refresh](QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, qApp, refresh);
    QObject::connect(screen, &QScreen::physicalDotsPerInchChanged, qApp, refresh);
  };
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  QObject::connect(qApp, &QGuiApplication::screenAdded, qApp, [refresh, watch](QScreen* screen) {
    watch(screen);
    refresh();
  });
  QObject::connect(qApp, &QGuiApplication::screenRemoved, qApp, refresh);
  QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, qApp, refresh);
}

// A second start hands over to the running instance. The lock sits in the data folder itself, so
// that whatever else differs between two starts, two processes never share one store.
Expected<instance::Role> claimInstance(const std::string& appDataDir, const std::vector<std::string>& openFiles,
                                       std::unique_ptr<instance::SingleInstance>& guard) {
  if (!files::createDirectories(appDataDir, 0700)) return instance::Role::Primary;  // the setup step says why
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // Without a socket the lock still keeps a second process out of the data folder; only the
  // hand-over to the running one is lost.
  auto server = instance::serverNameFor(appDataDir, runtime);
  if (!server) qCWarning(lcApp) << "no socket for a later start to reach this one:" << server.error().c_str();
  guard = std::make_unique<instance::SingleInstance>(appDataDir + "/.tibbly-instance.lock",
                                                     server ? *server : QString());
  return guard->claim(std::chrono::seconds(15), openFiles);
}

// Files to open go to the settings window, which imports them as its own import does.
void openPackages(Core& core, const std::vector<std::string>& files) {
  if (files.empty()) return;
  qCDebug(lcApp) << "asked to open" << files.size() << "file(s)";
  core.opened.push(files);
  focus_settings_window(core.platform);
  core.bridge.events().broadcast("pet-package-opened", nullptr);
}

// The system's "open with" on macOS arrives as an event rather than as arguments.
class FileOpenFilter final : public QObject {
 public:
  explicit FileOpenFilter(Core& core) : core_(core) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FileOpen) return QObject::eventFilter(watched, event);
    const QString file = static_cast<QFileOpenEvent*>(event)->file();
    if (!file.isEmpty()) openPackages(core_, {file.toStdString()});
    return true;
  }

 private:
  Core& core_;
};

Expected<void> setupStep(Core& core) {
  auto appData = core.system->appDataDir();
  if (!appData) return fail("unable to resolve the application data directory: " + appData.error());
  // Finishes or rolls back an interrupted installation before anything lists packages.
  core.appDataDir = *appData;
  auto store = packages::PetPackageStore::open(*appData);
  if (!store) return fail("unable to open the pet package store: " + store.error());
  core.store = std::move(*store);
  registerPackageCommands(core.bridge, core.platform, *core.store, core.opened);
  if (auto r = setup_tray(*core.context); !r) return fail("unable to create the tray icon: " + r.error());
  if (auto r = place_initially(core.platform); !r) return fail(r.error());
  return {};
}

// A self-contained folder: what a killed update left beside it goes; a predecessor kept by the
// last update goes once this version has shown its pet; after an update installed here, the
// restart waits for the new version to get that far and goes back to this one otherwise.
void keepOrUndoUpdate(Core& core, const std::string& folder, const std::shared_ptr<std::atomic<bool>>& installed) {
  updater::removeLeftovers(folder);
  std::error_code ec;
  if (std::filesystem::exists(updater::previousFolder(folder), ec)) {
    auto confirmed = std::make_shared<bool>(false);
    core.bridge.events().listen("pet-shown", [folder, confirmed, installed](const Json&) {
      if (*confirmed || *installed) return;
      *confirmed = true;
      if (auto r = updater::confirmUpdate(folder); !r) {
        qCWarning(lcApp).noquote() << "unable to remove the previous version:" << QString::fromStdString(r.error());
      } else {
        qCInfo(lcApp).noquote() << "update confirmed: the previous version is removed";
      }
    });
  }
  core.lifecycle.startAgain = [folder, installed] {
    if (!*installed) return false;
    // The windows are gone by now: let the display server hear it before waiting here.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const std::string outcome = updater::relaunchAfterUpdate(folder, std::chrono::seconds(120));
    qCInfo(lcApp).noquote() << "restart after the update:" << QString::fromStdString(outcome);
    return true;
  };
}

[[noreturn]] void fatal(const std::string& message, int status) {
  std::fprintf(stderr, "tibbly: fatal: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace

int run(int argc, char** argv, const PageFactory& bootstrapPage) {
#ifndef Q_OS_MACOS
  // Decided before Qt or anything else touches the display or a file.
  const SessionDecision session = decideSession(currentSessionEnvironment(argc, argv));
  if (!session.canRun) {
    std::fprintf(stderr, "tibbly: %s\n", session.error.c_str());
    std::fflush(stderr);
    return 1;
  }
  // Asked for on the command line rather than through QT_QPA_PLATFORM, so that programs started
  // from here (a browser for a link) keep the platform of the session.
  std::vector<char*> args(argv, argv + argc);
  std::string platformFlag = "-platform";
  if (!session.platform.empty()) {
    args.push_back(platformFlag.data());
    args.push_back(const_cast<char*>(session.platform.c_str()));
  }
  args.push_back(nullptr);
  argc = static_cast<int>(args.size()) - 1;
  argv = args.data();
#endif

  // Large blocks (frames, decoded rows) keep their own mappings and go back whole when freed.
  // glibc would otherwise raise this threshold after the first such free, and the frames a cold
  // start reads back would scatter in the heap where cutting left its holes.
  memory::keepLargeBlocksMapped(128 * 1024);
#ifndef Q_OS_MACOS
  const platform::linux_desktop::SessionBusWarmUp sessionBus;
#endif
  ConfigJob job;
  if (!buildConfigOnThread(job)) fatal("unable to build the configuration: " + job.error, 101);
  const AppConfig& config = job.config;

#ifndef Q_OS_MACOS
  // The pet repaints a small area several times a second. Through X shared memory every repaint
  // first waits for the server in a round trip; sent inline it costs less. For Qt's own connection
  // only: the variable is taken back once it is made, so programs started from here keep theirs.
  const bool inlineImages = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
  if (inlineImages) qputenv("QT_XCB_NO_MITSHM", "1");
#endif
  QApplication app(argc, argv);
#ifndef Q_OS_MACOS
  if (inlineImages) qunsetenv("QT_XCB_NO_MITSHM");
#endif
  initIconResources();
  // Debug output only on request (QT_LOGGING_RULES still wins).
  QLoggingCategory::setFilterRules("tibbly.*.debug=false");
  QApplication::setApplicationName(QString::fromStdString(config.productName));
  QApplication::setApplicationVersion(QString::fromStdString(config.version));
  QApplication::setDesktopFileName(QString::fromStdString(config.bundleId));
  QApplication::setQuitOnLastWindowClosed(false);
  const QString iconPath = ":/icons/128x128.png";
  QIcon icon = platform::qt::iconFromPngResource(iconPath);
  if (icon.isNull()) icon = QIcon(iconPath);
  QApplication::setWindowIcon(icon);
#ifndef Q_OS_MACOS
  qCInfo(lcApp).noquote() << "platform" << QGuiApplication::platformName()
                          << ("(" + QString::fromStdString(session.reason) + ");")
                          << "session:" << QString::fromStdString(session.sessionSummary);
#endif

  auto core = std::make_unique<Core>();
  core->system = std::make_unique<platform::qt::QtSystemInfo>(config.bundleId);

  std::vector<std::string> arguments;
  for (const QString& a : QCoreApplication::arguments().mid(1)) arguments.push_back(a.toStdString());
  const std::vector<std::string> openFiles = openedFilesFromArguments(arguments, QDir::currentPath().toStdString());

  std::unique_ptr<instance::SingleInstance> guard;
  if (auto appData = core->system->appDataDir()) {
    auto role = claimInstance(*appData, openFiles, guard);
    if (!role) fatal("unable to make sure that only one instance runs: " + role.error(), 1);
    if (*role == instance::Role::HandedOver) {
      if (openFiles.empty()) {
        std::fprintf(stderr, "tibbly: already running; the running instance shows the pet\n");
      } else {
        std::fprintf(stderr, "tibbly: already running; the running instance imports the pet package\n");
      }
      return 0;
    }
  }

  keepScreenMapCurrent(*core->screenMap);
  core->native = platform::makeNative({QCoreApplication::applicationFilePath().toStdString(), config.bundleId,
                                       config.productName, config.description, core->screenMap});
  core->tray = std::make_unique<platform::qt::QtTray>(icon);
  core->lifecycle.activateApplication = core->native.activateApplication;
  platform::Platform& p = core->platform;
  p.windows = &core->windows;
  p.screens = &core->screens;
  p.tray = core->tray.get();
  p.appMenu = &core->appMenu;
  p.opener = &core->opener;
  p.dialogs = &core->dialogs;
  p.system = core->system.get();
  p.lifecycle = &core->lifecycle;
  p.autostart = core->native.autostart.get();
  p.makeInputHook = core->native.makeInputHook;
  core->context = std::make_unique<Context>(Context{p, core->bridge});
  core->listener = std::make_unique<DeviceListener>(processDeviceState(), core->bridge.events(), p.makeInputHook);

  registerWindowCommands(*core->context);
  registerAppCommands(*core->context);
  registerDeviceCommands(core->bridge, *core->listener);
  registerGroundsCommands(core->bridge, [c = core.get()]() -> std::unique_ptr<platform::WindowGroundsWatcher> {
    platform::qt::QtWindow* pet = c->windows.qtWindow("main");
    if (!pet || !c->native.makeGroundsWatcher) return nullptr;
    return c->native.makeGroundsWatcher(pet->widget()->winId());
  });
  updater::UpdaterConfig updates;
  updates.endpoint = config.updateEndpoint;
  updates.publicKeyBase64 = config.updatePublicKey;
  updates.currentVersion = config.version;
  updates.userAgent = config.productName + "/" + config.version;
  const updater::Installation installation = currentProgramInstallation();
  updates.installKind = installation.kind;
  updates.installFolder = installation.folder;
  updates.installReason = installation.reason;
  if (auto resources = core->system->resourceDir()) {
    if (auto r = updater::applyChannelFile(*resources + "/" + updater::kChannelName, updates); !r) {
      qCWarning(lcApp).noquote() << QString::fromStdString(r.error());
    }
  }
  auto updateInstalled = std::make_shared<std::atomic<bool>>(false);
  registerUpdateCommands(core->bridge, updates, [updateInstalled] { *updateInstalled = true; });
  if (installation.kind == updater::InstallKind::SelfContained) keepOrUndoUpdate(*core, installation.folder, updateInstalled);

  if (core->native.globalMenuBar) core->appMenu.useGlobalMenuBar();
  if (auto r = install_app_menu(*core->context, system_language(*p.system)); !r) {
    fatal("unable to install the application menu: " + r.error(), 1);
  }

  for (const platform::WindowConfig& wc : config.windows) {
    platform::qt::QtWindow& window = core->windows.create(wc);
    window.widget()->onCloseRequested = [&p, label = wc.label] { on_close_requested(p, label); };
    // Without a menu bar of the system's own, the application menu lives in the settings window.
    if (!core->native.globalMenuBar && wc.label == "settings") {
      window.widget()->setMenuBarFill([menu = &core->appMenu](QMenuBar* bar) { menu->attach(bar); });
    }
    window.widget()->setNativeAdjust([adjust = core->native.adjustWindow, wc](QWidget* w) { adjust(w, wc); });
    // A window hidden at start is made native later, by its page once the pet is on screen, or as
    // it is first shown: making it costs the first frame several milliseconds.
    if (wc.visible) window.widget()->makeNative();
    if (core->native.moveWindow) window.setDirectMove(core->native.moveWindow, core->native.settleWindow);
    if (core->native.keepWindowsMapped) new platform::qt::MapKeeper(window.widget());  // owned by the widget
    if (wc.visible) {
      (void)window.show();
      if (wc.focus) (void)window.focus();
    }
  }

  if (auto r = setupStep(*core); !r) fatal(r.error(), 1);

  // One preferences store for both windows; nothing written is lost on quit, restart or SIGTERM.
  core->preferences = std::make_unique<preferences::PreferencesService>(core->appDataDir + "/settings.json");
  auto flushPreferences = [prefs = core->preferences.get()] { (void)prefs->flush(); };
  core->lifecycle.beforeExit = flushPreferences;
  int endingSignal = 0;
  platform::qt::handleTermination([&endingSignal, flushPreferences](int sig) {
    flushPreferences();  // first: should the shutdown hang, the preferences are safe already
    endingSignal = sig;
    QCoreApplication::exit(128 + sig);
  });

  // Each window's UI layer loads once the core is set up, as a page would.
  for (const platform::WindowConfig& wc : config.windows) {
    platform::qt::QtWindow& window = *core->windows.qtWindow(wc.label);
    bridge::PageContext page;
    page.bridge = &core->bridge;
    page.windowLabel = wc.label;
    page.route = wc.route;
    page.appVersion = config.version;
    page.appDataDir = core->appDataDir;
    page.startDragging = [&window] {
      return window.startDragging();
    };
    page.openUrl = [opener = &core->opener](const std::string& url) {
      if (auto r = opener->openUrl(url); !r) qCWarning(lcApp) << r.error().c_str();
    };
    page.scaleFactor = [&window] {
      auto s = window.scaleFactor();
      return s ? *s : 1.0;
    };
    if (core->native.makeImageSurface) {
      page.imageSurface = [&window, make = core->native.makeImageSurface] {
        return make(static_cast<uint64_t>(window.widget()->winId()));
      };
    }
    page.preferences = core->preferences.get();
    page.autostart = core->native.autostart.get();
    if (QWidget* content = bootstrapPage(page)) window.widget()->setContent(content);
  }

  // From here on a second start shows this instance's pet.
  openPackages(*core, openFiles);
  FileOpenFilter fileOpen(*core);
  app.installEventFilter(&fileOpen);
  if (guard) {
    auto served = guard->listen([&p, &core](const std::vector<std::string>& files) {
      if (!files.empty()) return openPackages(*core, files);
      show_window(p, "main");
      if (platform::Window* pet = p.windows->window("main")) (void)pet->focus();
    });
    if (!served) qCWarning(lcApp) << "a second start cannot reach this one:" << served.error().c_str();
  }
  qCDebug(lcApp) << "started";
  const int status = QApplication::exec();
  app.removeEventFilter(&fileOpen);

  core->shutdown();
  guard.reset();  // a new instance may take the data folder from here on
  core->lifecycle.startAgainIfRequested();
  core.reset();
  if (endingSignal != 0) platform::qt::endWithSignal(endingSignal);
  return status;
}

}  // namespace tibbly::core
