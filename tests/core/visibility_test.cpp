// The window commands through the bridge, and the two link commands.
#include "core/visibility.h"

#include <gtest/gtest.h>

#include "core/commands/commands.h"
#include "tests/support/core_world.h"

namespace tibbly::core {
namespace {

struct Commands : ::testing::Test, test::CoreWorld {
  void SetUp() override {
    registerWindowCommands(ctx);
    registerAppCommands(ctx);
    dummy.screens.list = {{0, 0, 1920, 1080}};
    dummy.screens.primary = 0;
    pet.size = {176, 176};
  }
};

TEST_F(Commands, ShowHideAndFocus) {
  for (const char* name : {"show_settings", "show_settings"}) {
    auto r = call(name);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->is_null());
  }
  EXPECT_TRUE(settings.visible);
  EXPECT_TRUE(settings.focused);
  EXPECT_EQ(dummy.lifecycle.activations, 2) << "the settings window comes forward from an inactive application";
  EXPECT_TRUE(call("hide_settings").ok());
  EXPECT_FALSE(settings.visible);

  EXPECT_TRUE(call("show_main").ok());
  EXPECT_TRUE(pet.visible);
  EXPECT_FALSE(pet.focused) << "show_main does not focus";
  EXPECT_EQ(dummy.lifecycle.activations, 2) << "nor activate";
  EXPECT_TRUE(call("hide_main").ok());
  EXPECT_FALSE(pet.visible);

  settings.failing = {"show", "focus"};
  EXPECT_TRUE(call("show_settings").ok()) << "window commands never report failures";
  dummy.windows.windows.clear();
  for (const char* name : {"show_main", "hide_main", "show_settings", "hide_settings"}) {
    auto r = call(name);
    ASSERT_TRUE(r.ok()) << name;
    EXPECT_TRUE(r->is_null());
  }
}

TEST_F(Commands, CloseRequestsHideAndNeverDestroy) {
  pet.visible = settings.visible = true;
  on_close_requested(p, "settings");
  EXPECT_FALSE(settings.visible);
  EXPECT_TRUE(pet.visible);
  ASSERT_NE(dummy.windows.window("settings"), nullptr) << "the window still exists";
  EXPECT_TRUE(call("show_settings").ok());
  EXPECT_TRUE(settings.visible) << "and shows again";
  on_close_requested(p, "main");
  EXPECT_FALSE(pet.visible);
  pet.visible = true;
  pet.failing = {"hide"};
  on_close_requested(p, "main");  // a failed hide is ignored
  on_close_requested(p, "nonexistent");
  EXPECT_TRUE(dummy.lifecycle.exits.empty()) << "closing windows never ends the process";
}

TEST_F(Commands, GeometryCommandsThroughTheBridge) {
  EXPECT_EQ(call("move_pet_window", {{"x", 10.5}, {"visibleLeft", 0}, {"visibleRight", 10}}).ok(), false);
  EXPECT_TRUE(pet.calls.empty()) << "a mistyped argument stops the call before it runs";
  auto x = call("move_pet_window", {{"x", 10}, {"visibleLeft", 0}, {"visibleRight", 10}});
  ASSERT_TRUE(x.ok());
  EXPECT_EQ(*x, Json(10));
  auto bounds = call("get_window_bounds");
  ASSERT_TRUE(bounds.ok());
  EXPECT_EQ((*bounds)["x"], 10);
  EXPECT_TRUE(call("set_cursor_passthrough", {{"ignore", true}}).ok());
  EXPECT_TRUE(pet.ignoreCursor);
  EXPECT_TRUE(call("resize_pet_window", {{"width", 200}, {"height", 200}}).ok());
  EXPECT_EQ(pet.size, (platform::PhysicalSize{200, 200}));

  dummy.windows.windows.clear();
  EXPECT_TRUE(call("get_window_bounds")->is_null());
  EXPECT_TRUE(call("set_pet_window_position", {{"x", 1}, {"y", 2}})->is_null());
  EXPECT_EQ(call("move_pet_window", {{"x", 1}, {"visibleLeft", 0}, {"visibleRight", 1}}).error(),
            "main window is unavailable");
}

TEST_F(Commands, MonitorListMarksThePrimary) {
  dummy.screens.list = {{-1920, 0, 1920, 1080}, {0, 0, 2560, 1600}};
  dummy.screens.primary = 1;
  auto list = call("list_monitors");
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(*list, Json::parse(R"([{"x":-1920,"y":0,"width":1920,"height":1080,"primary":false},
                                   {"x":0,"y":0,"width":2560,"height":1600,"primary":true}])"));
  dummy.screens.failPrimary = true;
  EXPECT_EQ((*call("list_monitors"))[1]["primary"], false) << "an unknown primary marks none";
  dummy.screens.failMonitors = true;
  EXPECT_EQ(call("list_monitors").error(), "unable to list monitors: monitors unavailable");
}

TEST_F(Commands, PrivacyPanes) {
  ASSERT_TRUE(call("open_macos_privacy_settings", {{"pane", "accessibility"}}).ok());
  ASSERT_TRUE(call("open_macos_privacy_settings", {{"pane", "input_monitoring"}}).ok());
  EXPECT_EQ(dummy.opener.urls,
            (std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
                                      "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent"}));
  EXPECT_EQ(call("open_macos_privacy_settings", {{"pane", "Accessibility"}}).error(),
            "unknown privacy pane: Accessibility");
  dummy.opener.failing = true;
  EXPECT_EQ(call("open_macos_privacy_settings", {{"pane", "accessibility"}}).error(),
            "unable to open privacy settings: no handler");
}

TEST_F(Commands, ThirdPartyNotices) {
  ASSERT_TRUE(call("open_third_party_notices").ok()) << "the file's existence is not checked";
  EXPECT_EQ(dummy.opener.paths, std::vector<std::string>{"/opt/tibbly/resources/_up_/THIRD_PARTY_NOTICES.md"});
  dummy.opener.failing = true;
  EXPECT_EQ(call("open_third_party_notices").error(), "unable to open third-party notices: no handler");
  dummy.system.resources.reset();
  EXPECT_EQ(call("open_third_party_notices").error(), "unable to resolve third-party notices: no resource directory");
}

TEST_F(Commands, LanguageAndRestart) {
  EXPECT_EQ(call("set_app_language", {{"preference", "fr"}}).error(), "unknown language preference: fr");
  EXPECT_TRUE(call("set_app_language", {{"preference", "en"}})->is_null());
  EXPECT_EQ(call("restart_app").error(), "<no answer>");
  EXPECT_EQ(dummy.lifecycle.restarts, 1);
}

}  // namespace
}  // namespace tibbly::core
