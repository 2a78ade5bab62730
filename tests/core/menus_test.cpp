// Language resolution, both menus in both languages, menu actions, the tray click, and
// switching the menus' language.
#include "core/menus.h"

#include <gtest/gtest.h>

#include "tests/support/core_world.h"
#include "tibbly/identity.h"

namespace tibbly::core {
namespace {

using platform::Menu;
using platform::MenuItem;

TEST(Language, ForPreference) {
  struct Case {
    const char* preference;
    const char* locale;
    std::optional<MenuLanguage> expected;
  };
  const Case cases[] = {
      {"system", "zh-Hant-TW", MenuLanguage::Chinese}, {"system", "zh-Hans-CN", MenuLanguage::Chinese},
      {"system", "ZH-CN", MenuLanguage::Chinese},      {"system", "zh", MenuLanguage::Chinese},
      {"system", "z", MenuLanguage::English},          {"system", "en-GB", MenuLanguage::English},
      {"system", "", MenuLanguage::English},           {"zh", "en-US", MenuLanguage::Chinese},
      {"en", "zh-CN", MenuLanguage::English},          {"fr", "en-US", std::nullopt},
      {"ZH", "zh-CN", std::nullopt},                   {"En", "en-US", std::nullopt},
      {"", "en-US", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = language_for_preference(c.preference, c.locale);
    if (c.expected) {
      ASSERT_TRUE(r.ok()) << c.preference << " " << c.locale;
      EXPECT_EQ(*r, *c.expected) << c.preference << " " << c.locale;
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), std::string("unknown language preference: ") + c.preference);
    }
  }
}

TEST(Menus, TrayMenuInBothLanguages) {
  EXPECT_EQ(build_tray_menu(MenuLanguage::Chinese).items,
            (std::vector<MenuItem>{{"show", "显示宠物"},
                                   {"hide", "隐藏宠物"},
                                   {"settings", "设置"},
                                   {"website", "访问官网"},
                                   {"check_update", "升级"},
                                   {"quit", "退出"}}));
  EXPECT_EQ(build_tray_menu(MenuLanguage::English).items,
            (std::vector<MenuItem>{{"show", "Show Pet"},
                                   {"hide", "Hide Pet"},
                                   {"settings", "Settings"},
                                   {"website", "Visit Website"},
                                   {"check_update", "Check for Updates"},
                                   {"quit", "Quit"}}));
}

TEST(Menus, ApplicationMenuInBothLanguages) {
  const Menu zh = build_app_menu_for_language(MenuLanguage::Chinese);
  EXPECT_EQ(zh.title, "Tibbly");
  EXPECT_EQ(zh.items, (std::vector<MenuItem>{{"settings", "设置..."},
                                             {"show", "显示宠物"},
                                             {"hide", "隐藏宠物"},
                                             {"website", "访问官网"},
                                             {"check_update", "升级..."},
                                             {"", ""},
                                             {"quit", "退出 Tibbly"}}));
  const Menu en = build_app_menu_for_language(MenuLanguage::English);
  EXPECT_EQ(en.title, "Tibbly");
  EXPECT_EQ(en.items, (std::vector<MenuItem>{{"settings", "Settings..."},
                                             {"show", "Show Pet"},
                                             {"hide", "Hide Pet"},
                                             {"website", "Visit Website"},
                                             {"check_update", "Check for Updates..."},
                                             {"", ""},
                                             {"quit", "Quit Tibbly"}}));
  EXPECT_TRUE(en.items[5].isSeparator());
}

struct MenuActions : ::testing::Test, test::CoreWorld {
  int updateChecks = 0;

  void SetUp() override {
    pet.visible = true;
    bridge.events().listen("trigger-check-update", [this](const Json& payload) {
      EXPECT_TRUE(payload.is_null());
      ++updateChecks;
    });
  }
};

TEST_F(MenuActions, EachIdDoesItsAction) {
  handle_menu_id(ctx, "hide");
  EXPECT_FALSE(pet.visible);
  handle_menu_id(ctx, "show");
  EXPECT_TRUE(pet.visible);
  EXPECT_FALSE(pet.focused) << "showing the pet does not focus it";

  handle_menu_id(ctx, "settings");
  EXPECT_TRUE(settings.visible);
  EXPECT_TRUE(settings.focused);

  handle_menu_id(ctx, "website");
  EXPECT_EQ(dummy.opener.urls, std::vector<std::string>{identity::kWebsiteUrl}) << "opened exactly once";

  handle_menu_id(ctx, "nonsense");
  EXPECT_TRUE(dummy.lifecycle.exits.empty());
  handle_menu_id(ctx, "quit");
  EXPECT_EQ(dummy.lifecycle.exits, std::vector<int>{0});
}

TEST_F(MenuActions, CheckUpdateShowsSettingsAndStartsOneCheck) {
  settings.visible = false;
  handle_menu_id(ctx, "check_update");
  EXPECT_TRUE(settings.visible);
  EXPECT_TRUE(settings.focused);
  executor.drain();
  EXPECT_EQ(updateChecks, 1);

  dummy.windows.windows.erase("settings");
  handle_menu_id(ctx, "check_update");
  executor.drain();
  EXPECT_EQ(updateChecks, 1) << "no settings window, no update check";
}

TEST_F(MenuActions, FailuresAndMissingWindowsAreIgnored) {
  pet.failing = {"show", "hide", "focus"};
  settings.failing = {"show"};
  handle_menu_id(ctx, "hide");
  handle_menu_id(ctx, "settings");
  EXPECT_TRUE(settings.focused) << "a failed show does not stop the focus request";
  dummy.opener.failing = true;
  handle_menu_id(ctx, "website");
  dummy.windows.windows.clear();
  handle_menu_id(ctx, "show");
  handle_menu_id(ctx, "settings");
  toggle_pet_from_tray(ctx);
}

TEST_F(MenuActions, TrayClickTogglesThePet) {
  ASSERT_TRUE(setup_tray(ctx).ok());
  ASSERT_TRUE(dummy.tray.onLeftClick);
  dummy.tray.onLeftClick();
  EXPECT_FALSE(pet.visible);
  dummy.tray.onLeftClick();
  EXPECT_TRUE(pet.visible);
  EXPECT_TRUE(pet.focused) << "the tray click brings the pet to the front";
  pet.failing = {"isVisible"};
  pet.visible = false;
  dummy.tray.onLeftClick();
  EXPECT_TRUE(pet.visible) << "unknown visibility counts as hidden";
}

TEST_F(MenuActions, SetupTrayFollowsTheSystemLanguageAndRoutesSelections) {
  dummy.system.locale = "zh-Hans-CN";
  ASSERT_TRUE(setup_tray(ctx).ok());
  EXPECT_EQ(dummy.tray.id, "tray");
  EXPECT_EQ(dummy.tray.menu, build_tray_menu(MenuLanguage::Chinese));
  dummy.tray.onMenu("hide");
  EXPECT_FALSE(pet.visible);

  platform::dummy::DummyPlatform other;
  platform::Platform op = other.platform();
  Context octx{op, bridge};
  other.tray.failCreate = true;
  EXPECT_FALSE(setup_tray(octx).ok());
}

TEST_F(MenuActions, SetAppLanguageRebuildsBothMenusEveryTime) {
  ASSERT_TRUE(install_app_menu(ctx, MenuLanguage::English).ok());
  ASSERT_TRUE(setup_tray(ctx).ok());

  ASSERT_TRUE(set_app_language(ctx, "zh").ok());
  EXPECT_EQ(dummy.appMenu.menu, build_app_menu_for_language(MenuLanguage::Chinese));
  EXPECT_EQ(dummy.tray.menu, build_tray_menu(MenuLanguage::Chinese));

  ASSERT_TRUE(set_app_language(ctx, "en").ok());
  ASSERT_TRUE(set_app_language(ctx, "en").ok());
  EXPECT_EQ(dummy.appMenu.installs, 4);
  EXPECT_EQ(dummy.tray.menuSets, 3);
  EXPECT_EQ(dummy.tray.menu, build_tray_menu(MenuLanguage::English));

  dummy.system.locale = "zh-TW";
  ASSERT_TRUE(set_app_language(ctx, "system").ok());
  EXPECT_EQ(dummy.tray.menu, build_tray_menu(MenuLanguage::Chinese));
}

TEST_F(MenuActions, SetAppLanguageFailures) {
  ASSERT_TRUE(install_app_menu(ctx, MenuLanguage::English).ok());
  ASSERT_TRUE(setup_tray(ctx).ok());

  auto r = set_app_language(ctx, "fr");
  EXPECT_EQ(r.error(), "unknown language preference: fr");
  EXPECT_EQ(dummy.appMenu.installs, 1) << "menus unchanged";
  EXPECT_EQ(dummy.tray.menuSets, 0);

  dummy.tray.failSetMenu = true;
  r = set_app_language(ctx, "zh");
  EXPECT_EQ(r.error(), "tray menu refused");
  EXPECT_EQ(dummy.appMenu.menu, build_app_menu_for_language(MenuLanguage::Chinese)) << "app menu already switched";
  EXPECT_EQ(dummy.tray.menu, build_tray_menu(MenuLanguage::English)) << "tray keeps the old language";

  dummy.appMenu.failInstall = true;
  EXPECT_EQ(set_app_language(ctx, "en").error(), "menu bar refused");
}

TEST_F(MenuActions, SetAppLanguageWithoutTrayStillSwitchesTheAppMenu) {
  ASSERT_TRUE(set_app_language(ctx, "zh").ok());
  EXPECT_EQ(dummy.appMenu.menu, build_app_menu_for_language(MenuLanguage::Chinese));
}

}  // namespace
}  // namespace tibbly::core
