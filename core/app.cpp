#include "core/app.h"

#include <pthread.h>

#include <QApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QScreen>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/commands/commands.h"
#include "core/commands/package_commands.h"
#include "core/commands/update_commands.h"
#include "core/config.h"
#include "core/display_session.h"
#include "core/geometry.h"
#include "core/menus.h"
#include "core/visibility.h"
#include "shell/bridge/qt_executor.h"
#include "shell/platform/qt/qt_platform.h"
#include "shell/platform/qt/termination.h"
#include "shell/preferences/service.h"
#ifdef Q_OS_MACOS
#include "shell/platform/macos/launch_agent.h"
#include "shell/platform/macos/macos_input_hook.h"
#else
#include "shell/platform/linux/xdg_autostart.h"
#include "shell/platform/x11/x11_input_hook.h"
#endif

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

// Everything the detached listener thread and queued calls may still touch lives for the whole
// process and is never destroyed.
struct Core {
  bridge::QtExecutor executor;
  bridge::Bridge bridge{executor};
  platform::qt::QtWindows windows;
  platform::qt::QtScreens screens;
  std::unique_ptr<platform::qt::QtTray> tray;
  platform::qt::QtAppMenu appMenu;
  platform::qt::QtOpener opener;
  platform::qt::QtDialogs dialogs;
  std::unique_ptr<platform::qt::QtSystemInfo> system;
  platform::qt::QtLifecycle lifecycle;
  std::unique_ptr<platform::Autostart> autostart;
  std::unique_ptr<preferences::PreferencesService> preferences;
  platform::Platform platform;
  std::unique_ptr<Context> context;
  std::unique_ptr<DeviceListener> listener;
  std::unique_ptr<packages::PetPackageStore> store;
  std::string appDataDir;  // resolved once by the setup step
};

std::unique_ptr<platform::Autostart> makeAutostart(const AppConfig& config) {
  const std::string program = QCoreApplication::applicationFilePath().toStdString();
#ifdef Q_OS_MACOS
  return std::make_unique<platform::macos::LaunchAgentAutostart>(program, config.bundleId);
#else
  return std::make_unique<platform::linux_desktop::XdgAutostart>(program, config.bundleId, config.productName,
                                                                 config.description);
#endif
}

std::unique_ptr<platform::InputHook> makeInputHook() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  const double ratio = primary ? primary->devicePixelRatio() : 1.0;
#ifdef Q_OS_MACOS
  (void)ratio;
  return std::make_unique<platform::macos::MacInputHook>();
#else
  return std::make_unique<platform::x11::X11InputHook>(ratio);
#endif
}

Expected<void> setupStep(Core& core) {
  auto appData = core.system->appDataDir();
  if (!appData) return fail("unable to resolve the application data directory: " + appData.error());
  // Finishes or rolls back an interrupted installation before anything lists packages.
  core.appDataDir = *appData;
  auto store = packages::PetPackageStore::open(*appData);
  if (!store) return fail("unable to open the pet package store: " + store.error());
  core.store = std::move(*store);
  registerPackageCommands(core.bridge, core.platform, *core.store);
  if (auto r = setup_tray(*core.context); !r) return fail("unable to create the tray icon: " + r.error());
  if (auto r = place_initially(core.platform); !r) return fail(r.error());
  return {};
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

  ConfigJob job;
  if (!buildConfigOnThread(job)) fatal("unable to build the configuration: " + job.error, 101);
  const AppConfig& config = job.config;

  QApplication app(argc, argv);
  initIconResources();
  // Debug output only on request (QT_LOGGING_RULES still wins).
  QLoggingCategory::setFilterRules("tibbly.*.debug=false");
  QApplication::setApplicationName(QString::fromStdString(config.productName));
  QApplication::setApplicationVersion(QString::fromStdString(config.version));
  QApplication::setDesktopFileName(QString::fromStdString(config.bundleId));
  QApplication::setQuitOnLastWindowClosed(false);
  const QIcon icon(":/icons/128x128.png");
  QApplication::setWindowIcon(icon);
#ifndef Q_OS_MACOS
  qCInfo(lcApp).noquote() << "platform" << QGuiApplication::platformName()
                          << ("(" + QString::fromStdString(session.reason) + ");")
                          << "session:" << QString::fromStdString(session.sessionSummary);
#endif

  auto* core = new Core;  // process-lived, see Core
  core->tray = std::make_unique<platform::qt::QtTray>(icon);
  core->system = std::make_unique<platform::qt::QtSystemInfo>(config.bundleId);
  platform::Platform& p = core->platform;
  p.windows = &core->windows;
  p.screens = &core->screens;
  p.tray = core->tray.get();
  p.appMenu = &core->appMenu;
  p.opener = &core->opener;
  p.dialogs = &core->dialogs;
  p.system = core->system.get();
  p.lifecycle = &core->lifecycle;
  core->autostart = makeAutostart(config);
  p.autostart = core->autostart.get();
  p.makeInputHook = makeInputHook;
  core->context = std::make_unique<Context>(Context{p, core->bridge});
  core->listener = std::make_unique<DeviceListener>(processDeviceState(), core->bridge.events(), p.makeInputHook);

  registerWindowCommands(*core->context);
  registerAppCommands(*core->context);
  registerDeviceCommands(core->bridge, *core->listener);
  updater::UpdaterConfig updates;
  updates.endpoint = config.updateEndpoint;
  updates.publicKeyBase64 = config.updatePublicKey;
  updates.currentVersion = config.version;
  updates.userAgent = config.productName + "/" + config.version;
  updates.installFolder = installedProgramFolder();
  registerUpdateCommands(core->bridge, updates);

  if (auto r = install_app_menu(*core->context, system_language(*p.system)); !r) {
    fatal("unable to install the application menu: " + r.error(), 1);
  }

  for (const platform::WindowConfig& wc : config.windows) {
    platform::qt::QtWindow& window = core->windows.create(wc);
    window.widget()->onCloseRequested = [&p, label = wc.label] { on_close_requested(p, label); };
#ifndef Q_OS_MACOS
    // No global menu bar here: the application menu lives in the settings window.
    if (wc.label == "settings") core->appMenu.attach(window.widget()->menuBar());
#endif
    window.widget()->winId();  // create the native window now, so queries work while hidden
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
  QObject::connect(&app, &QCoreApplication::aboutToQuit, flushPreferences);
  platform::qt::runBeforeTermination(flushPreferences);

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
    page.preferences = core->preferences.get();
    page.autostart = core->autostart.get();
    if (QWidget* content = bootstrapPage(page)) window.widget()->setContent(content);
  }
  qCDebug(lcApp) << "started";
  return QApplication::exec();
}

}  // namespace tibbly::core
