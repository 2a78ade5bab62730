// The UI-side client inside the shell and detached from it.
#include "ui/shared/bridge_client.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "shell/bridge/qt_executor.h"
#include "tests/support/qt_wait.h"

namespace tibbly::ui {
namespace {

TEST(BridgeClientDetached, ResolvesToNothingAndNeverDelivers) {
  BridgeClient client = BridgeClient::detached();
  EXPECT_FALSE(client.inShell());
  EXPECT_EQ(client.getAppVersion(), "0.1.1");

  std::optional<Expected<Json>> answer;
  client.invokeCommand("show_settings", Json::object(), [&](const Expected<Json>& r) { answer = r; });
  EXPECT_FALSE(answer) << "resolution is queued, never inside the call";
  ASSERT_TRUE(test::processEventsUntil([&] { return answer.has_value(); }));
  ASSERT_TRUE(answer->ok());
  EXPECT_TRUE(answer->value().is_null());

  bool called = false;
  auto unsubscribe = client.listenEvent("device-changed", [&](const Json&) { called = true; });
  client.emitEvent("device-changed", 1);
  (void)client.startWindowDrag();
  client.openExternalUrl("https://example.invalid");
  unsubscribe();
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
}

struct InShell : ::testing::Test {
  bridge::QtExecutor executor;
  bridge::Bridge bridge{executor};
  int drags = 0;
  std::vector<std::string> opened;

  bridge::PageContext page(const std::string& label) {
    bridge::PageContext c;
    c.bridge = &bridge;
    c.windowLabel = label;
    c.appVersion = "9.9.9";
    c.startDragging = [this]() -> Expected<void> {
      ++drags;
      return {};
    };
    c.openUrl = [this](const std::string& url) { opened.push_back(url); };
    return c;
  }
};

TEST_F(InShell, CommandsEventsAndWindowOperations) {
  bridge.registerCommand({"echo", {{"text", bridge::ArgType::String}}, bridge::RunsOn::MainThread,
                          [](const bridge::Arguments& a) -> Expected<Json> { return Json(a.string("text")); }});
  BridgeClient settings(page("settings"));
  BridgeClient pet(page("main"));
  EXPECT_TRUE(settings.inShell());
  EXPECT_EQ(settings.getAppVersion(), "9.9.9");

  std::optional<Expected<Json>> answer;
  settings.invokeCommand("echo", {{"text", "hi"}}, [&](const Expected<Json>& r) { answer = r; });
  EXPECT_FALSE(answer);
  ASSERT_TRUE(test::processEventsUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(answer->value(), "hi");

  std::vector<std::string> got;
  settings.listenEvent("pet-package-changed", [&](const Json& p) { got.push_back("settings:" + p.get<std::string>()); });
  auto unsubscribePet =
      pet.listenEvent("pet-package-changed", [&](const Json& p) { got.push_back("pet:" + p.get<std::string>()); });
  settings.emitEvent("pet-package-changed", "cat-2");
  ASSERT_TRUE(test::processEventsUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(got, (std::vector<std::string>{"settings:cat-2", "pet:cat-2"}));

  unsubscribePet();
  got.clear();
  settings.emitEvent("pet-package-changed", "cat-3");
  ASSERT_TRUE(test::processEventsUntil([&] { return got.size() == 1; }));
  EXPECT_EQ(got, std::vector<std::string>{"settings:cat-3"});

  (void)pet.startWindowDrag();
  pet.openExternalUrl("https://tibbly.app");
  EXPECT_EQ(drags, 1);
  EXPECT_EQ(opened, std::vector<std::string>{"https://tibbly.app"});
}

TEST_F(InShell, SubscriptionsEndWithTheirClient) {
  int calls = 0;
  {
    BridgeClient client(page("main"));
    client.listenEvent("device-changed", [&](const Json&) { ++calls; });
  }
  bridge.events().broadcast("device-changed", nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

TEST(AssetUrls, OnlyFilesBelowThePetsFolderLoad) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString appData = root.path() + "/appdata";
  QDir().mkpath(appData + "/pets/cat-2");
  QFile(appData + "/pets/cat-2/atlas.png").open(QIODevice::WriteOnly);
  QFile(appData + "/settings.json").open(QIODevice::WriteOnly);
  QFile::link(appData + "/settings.json", appData + "/pets/escape.png");

  BridgeClient client = BridgeClient::detached(appData.toStdString());
  auto url = client.toAssetUrl((appData + "/pets/cat-2/atlas.png").toStdString());
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, "file://" + (QDir(appData).canonicalPath() + "/pets/cat-2/atlas.png").toStdString());

  for (const QString& outside : {appData + "/settings.json", appData + "/pets/../settings.json", appData + "/pets",
                                 appData + "/pets-other/x.png", appData + "/pets/escape.png", QString("/etc/passwd")}) {
    EXPECT_FALSE(client.toAssetUrl(outside.toStdString())) << outside.toStdString();
  }
  EXPECT_FALSE(BridgeClient::detached().toAssetUrl((appData + "/pets/cat-2/atlas.png").toStdString()));
}

}  // namespace
}  // namespace tibbly::ui
