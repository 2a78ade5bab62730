#pragma once
// The settings window on a real bridge (Qt executor) with the real package commands and store,
// the process's preferences store, the dummy platform's dialogs and start at login, and
// recorded stand-ins for the window and diagnostics commands.
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <filesystem>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "core/commands/package_commands.h"
#include "core/pet_packages/store.h"
#include "format/device.h"
#include "shell/bridge/qt_executor.h"
#include "shell/platform/dummy/dummy_platform.h"
#include "shell/preferences/service.h"
#include "tests/support/package_fixtures.h"
#include "tests/support/qt_wait.h"
#include "ui/settings/pet_package_panel.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/update_section.h"
#include "ui/shared/messages.h"
#include "ui/shared/preferences.h"

namespace tibbly::test {

// An updater whose answers the test gives by hand.
class ScriptedUpdater final : public ui::UpdaterPort {
 public:
  std::vector<std::function<void(Expected<std::optional<ui::UpdateDescriptor>>)>> checks;
  std::function<void(const ui::UpdateProgressEvent&)> progress;
  std::function<void(Expected<void>)> installDone;
  int installs = 0;

  void checkForUpdate(std::function<void(Expected<std::optional<ui::UpdateDescriptor>>)> done) override {
    checks.push_back(std::move(done));
  }
  void installUpdate(const ui::UpdateDescriptor&, std::function<void(const ui::UpdateProgressEvent&)> p,
                     std::function<void(Expected<void>)> done) override {
    ++installs;
    progress = std::move(p);
    installDone = std::move(done);
  }
};

// The Qt executor, counting the work handed to it that has not run yet, so that a test can wait
// for a chain of commands and answers to end however slowly this build runs.
class CountingExecutor final : public bridge::Executor {
 public:
  void postToMain(std::function<void()> fn) override { qt_.postToMain(counted(std::move(fn))); }
  void runOnPool(std::function<void()> fn) override { qt_.runOnPool(counted(std::move(fn))); }
  bool idle() const { return pending_->load() == 0; }

 private:
  std::function<void()> counted(std::function<void()> fn) {
    ++*pending_;
    // Counted down after the work, so anything it hands on is counted before this ends.
    return [pending = pending_, fn = std::move(fn)] {
      fn();
      --*pending;
    };
  }
  bridge::QtExecutor qt_;
  std::shared_ptr<std::atomic<int>> pending_ = std::make_shared<std::atomic<int>>(0);
};

struct SettingsRig {
  TempDir dir;
  std::string appData = dir.path + "/appdata";
  CountingExecutor executor;
  bridge::Bridge bridge{executor};
  platform::dummy::DummyPlatform dummy;
  platform::Platform platform = dummy.platform();
  std::unique_ptr<preferences::PreferencesService> prefs;
  std::unique_ptr<core::packages::PetPackageStore> store;
  core::OpenedPackages openedPackages;
  DeviceDiagnostics diagnostics;
  int diagnosticsPolls = 0;
  std::vector<std::string> log;  // commands and broadcasts, in order
  std::vector<std::string> opened;
  std::shared_ptr<ScriptedUpdater> updater = std::make_shared<ScriptedUpdater>();
  std::shared_ptr<ui::SharedUiState> uiState;
  std::unique_ptr<ui::SettingsWindow> window;

  explicit SettingsRig(const std::string& storedPreferences = R"({"onboardingSeen":true})") {
    std::filesystem::create_directories(appData);
    writeFile(appData + "/settings.json", storedPreferences);
    prefs = std::make_unique<preferences::PreferencesService>(appData + "/settings.json", std::chrono::milliseconds(10));
    store = std::move(*core::packages::PetPackageStore::open(appData));
    core::registerPackageCommands(bridge, platform, *store, openedPackages);
    auto record = [this](const char* name, std::function<Expected<Json>(const bridge::Arguments&)> answer = {}) {
      bridge.registerCommand({name, {}, bridge::RunsOn::MainThread,
                              [this, name, answer](const bridge::Arguments& a) -> Expected<Json> {
                                log.push_back(name);
                                return answer ? answer(a) : Json(nullptr);
                              }});
    };
    record("hide_settings");
    record("open_third_party_notices");
    record("restart_app");
    bridge.registerCommand({"open_macos_privacy_settings",
                            {{"pane", bridge::ArgType::String}},
                            bridge::RunsOn::MainThread,
                            [this](const bridge::Arguments& a) -> Expected<Json> {
                              log.push_back("open_macos_privacy_settings " + a.string("pane"));
                              return Json(nullptr);
                            }});
    bridge.registerCommand({"get_device_diagnostics", {}, bridge::RunsOn::MainThread,
                            [this](const bridge::Arguments&) -> Expected<Json> {
                              ++diagnosticsPolls;
                              return toJson(diagnostics);
                            }});
    bridge.registerCommand({"set_app_language",
                            {{"preference", bridge::ArgType::String}},
                            bridge::RunsOn::MainThread,
                            [this](const bridge::Arguments& a) -> Expected<Json> {
                              log.push_back("set_app_language " + a.string("preference"));
                              return Json(nullptr);
                            }});
    for (const char* event : {"settings-changed", "pet-package-changed"}) {
      bridge.events().listen(event, [this, event](const Json& p) { log.push_back(std::string(event) + " " + p.dump()); });
    }
  }

  bridge::PageContext context() {
    bridge::PageContext c;
    c.bridge = &bridge;
    c.windowLabel = "settings";
    c.route = "/settings";
    c.appVersion = "0.1.1";
    c.appDataDir = appData;
    c.openUrl = [this](const std::string& url) { opened.push_back(url); };
    c.preferences = prefs.get();
    c.autostart = &dummy.autostart;
    return c;
  }

  // Hydrates like the page bootstrap, then mounts and shows the window.
  ui::SettingsWindow& mount(const std::string& platformName = "other", const std::string& systemLanguage = "en-US") {
    uiState = std::make_shared<ui::SharedUiState>(systemLanguage);
    ui::BridgeClient client(context());
    bool hydrated = false;
    ui::hydrateFromPreferences(client, uiState, [&](Expected<void>) { hydrated = true; });
    EXPECT_TRUE(processEventsUntil([&] { return hydrated; }));
    ui::SettingsOptions options;
    options.platform = platformName;
    options.contactId = "tibbly_maker";
    options.websiteUrl = "https://tibbly.example";
    options.profileUrl = "https://x.example/tibbly";
    options.shippedRoot = dir.path + "/no-shipped-files";  // no preview for the big shipped atlas in tests
    options.updater = updater;
    window = std::make_unique<ui::SettingsWindow>(std::move(client), uiState, options);
    window->resize(480, 520);
    window->show();
    settle();
    return *window;
  }

  // Lets queued work, pool commands and their answers run: a few turns, then on until the bridge
  // has nothing in flight and the package panel is not busy (an opened file's import is a chain
  // of many answers, slow under the sanitizers), and one more turn for what the last answer queued.
  void settle() {
    QElapsedTimer waited;
    waited.start();
    for (int i = 0; i < 5 || (!settled() && waited.elapsed() < 20000); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThreadPool::globalInstance()->waitForDone(2000);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  bool settled() const {
    const auto* panel = window ? window->packagePanel() : nullptr;
    return executor.idle() && !(panel && panel->busy());
  }

  QString text(const char* name) {
    if (auto* l = window->findChild<QLabel*>(name)) return l->text();
    if (auto* b = window->findChild<QPushButton*>(name)) return b->text();
    return "<no " + QString(name) + ">";
  }
  bool shown(const char* name) {
    auto* w = window->findChild<QWidget*>(name);
    return w && w->isVisibleTo(window.get());
  }
  void click(const QString& name) {
    auto* b = window->findChild<QPushButton*>(name);
    ASSERT_TRUE(b) << name.toStdString();
    ASSERT_TRUE(b->isEnabled()) << name.toStdString();
    b->click();
  }
  Json storedPreferences() {
    EXPECT_TRUE(prefs->flush().ok());
    return Json::parse(readFile(appData + "/settings.json"), nullptr, false);
  }
  // A package archive in the test folder; its pixels are opaque enough to show a preview.
  std::string archive(const std::string& id, const std::string& name, uint8_t shade = 200) {
    const std::string path = dir.path + "/" + id + "-" + std::to_string(shade) + ".tibbly";
    writeFile(path, zipBytes(packageZip(validManifest(id, name), validAtlas(), PngSpec{192, 64, false, shade})));
    return path;
  }
};

}  // namespace tibbly::test
