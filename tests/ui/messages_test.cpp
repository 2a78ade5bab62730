// The two message catalogues, the language rule and the lookup.
#include "ui/shared/messages.h"

#include <gtest/gtest.h>

namespace tibbly::ui {
namespace {

TEST(MessageCatalogues, BothHoldTheSameKeysInCatalogueOrder) {
  const std::vector<std::string> expected = {
      "tease_mode", "feed", "settings_title", "language_title", "language_system", "language_zh", "language_en",
      "onboarding_title", "onboarding_desc", "onboarding_desc_windows", "got_it", "later", "settings_size",
      "settings_size_s", "settings_size_m", "settings_size_l", "settings_autostart", "settings_keyboard",
      "device_active", "keyboard_waiting", "device_unavailable", "diag_listening_yes", "diag_listening_no",
      "diag_none", "open_accessibility", "open_input_monitoring", "keyboard_reinstall_tip",
      "keyboard_waiting_windows", "device_unavailable_windows", "keyboard_reinstall_tip_windows",
      "keyboard_mouse_ok_kbd_zero_windows", "onboarding_desc_linux", "keyboard_waiting_linux",
      "device_unavailable_linux", "keyboard_reinstall_tip_linux", "keyboard_mouse_ok_kbd_zero_linux",
      "keyboard_blocked_title", "keyboard_mouse_ok_kbd_zero", "about_title",
      "version", "visit_website", "third_party_notices", "copy_wechat", "wechat_copied", "follow_on_x",
      "update_title", "check_update", "update_checking", "update_available", "update_up_to_date", "update_install",
      "update_later", "update_downloading", "update_done", "update_relaunch", "update_failed", "update_by_system",
      "update_not_self_updating", "close", "pet_title",
      "pet_desc", "pkg_op_failed", "pkg_op_updated", "pkg_badge_builtin", "pkg_badge_imported", "pkg_using",
      "pkg_use", "pkg_delete", "pkg_import", "pkg_import_folder", "pkg_delete_confirm", "pkg_imported",
      "pkg_deleted",
      "pkg_open_confirm", "pkg_open_confirm_replace", "pkg_failed_last_time",
      "settings_walk_on_windows"};
  // 66, five Linux variants, two update notes, the opened-file question, a failed load, walking on windows
  ASSERT_EQ(expected.size(), 77u);
  const auto& catalogues = messageCatalogues();
  ASSERT_EQ(catalogues.size(), 2u);
  for (const char* language : {"zh", "en"}) {
    SCOPED_TRACE(language);
    std::vector<std::string> keys;
    for (const auto& [key, text] : catalogues.at(language)) {
      keys.push_back(key);
      EXPECT_FALSE(text.empty()) << key;
    }
    EXPECT_EQ(keys, expected);
  }
}

// Every text with a variant for Windows has one for Linux, and no Linux text names Windows.
TEST(MessageCatalogues, EveryWindowsVariantHasALinuxOneThatDoesNotNameWindows) {
  const std::string windowsSuffix = "_windows", linuxSuffix = "_linux";
  auto endsWith = [](const std::string& s, const std::string& tail) {
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  for (const char* language : {"zh", "en"}) {
    SCOPED_TRACE(language);
    const auto& catalogue = messageCatalogues().at(language);
    auto has = [&](const std::string& key) {
      for (const auto& [k, text] : catalogue)
        if (k == key) return true;
      return false;
    };
    int windowsKeys = 0, linuxKeys = 0;
    for (const auto& [key, text] : catalogue) {
      // A variant stands beside the text it varies ("settings_walk_on_windows" is no variant).
      const std::string base = endsWith(key, windowsSuffix) ? key.substr(0, key.size() - windowsSuffix.size()) : "";
      if (!base.empty() && has(base)) {
        ++windowsKeys;
        EXPECT_TRUE(has(base + linuxSuffix)) << key;
      }
      if (endsWith(key, linuxSuffix)) {
        ++linuxKeys;
        EXPECT_EQ(text.find("Windows"), std::string::npos) << key << ": " << text;
        EXPECT_EQ(text.find("macOS"), std::string::npos) << key << ": " << text;
      }
    }
    EXPECT_EQ(windowsKeys, 5);
    EXPECT_EQ(linuxKeys, windowsKeys);
  }
}

TEST(MessageCatalogues, TextsAreShownAsWritten) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"tease_mode", "🎯 逗猫模式", "🎯 Tease Mode"},
      {"settings_title", "Tibbly 设置", "Tibbly Settings"},
      {"language_zh", "简体中文", "简体中文"},
      {"language_en", "English", "English"},
      {"diag_none", "无", "\u2014"},
      {"open_accessibility", "打开「辅助功能」设置", "Open Accessibility Settings"},
      {"update_checking", "检查中...", "Checking..."},
      {"pet_desc", "导入本地 `.tibbly` 角色包后即可切换，无需重新安装应用。",
       "Import a local `.tibbly` pack to switch characters instantly \u2014 no reinstall needed."},
      {"pkg_delete_confirm", "删除角色\"{name}\"？角色包文件将从本机移除。",
       "Delete \"{name}\"? The character pack will be removed from this device."},
      {"pkg_open_confirm", "导入 {author} 制作的角色包\"{name}\"？", "Import the character pack \"{name}\" by {author}?"},
      {"pkg_open_confirm_replace", "导入 {author} 制作的角色包\"{name}\"？它将替换已安装的\"{installed}\"。",
       "Import the character pack \"{name}\" by {author}? It replaces the installed \"{installed}\"."},
  };
  for (const auto& [key, zh, en] : cases) {
    EXPECT_EQ(translate("zh", key), zh);
    EXPECT_EQ(translate("en", key), en);
  }
}

TEST(Translate, FillsPlaceholdersAsPlainText) {
  EXPECT_EQ(translate("zh", "update_available", {{"{v}", "1.2.0"}}), "发现新版本 1.2.0");
  EXPECT_EQ(translate("en", "update_available", {{"{v}", "1.2.0"}}), "New version 1.2.0 available");
  EXPECT_EQ(translate("en", "update_downloading", {{"{p}", "42"}}), "Downloading 42%...");
  EXPECT_EQ(translate("en", "version", {{"{v}", "0.1.1"}}), "Version v0.1.1");
  EXPECT_EQ(translate("en", "pkg_imported", {{"{name}", "{v} & <b>Cat</b>"}}), "Imported and switched to {v} & <b>Cat</b>")
      << "a value is never filled again";
  EXPECT_EQ(translate("en", "update_available"), "New version {v} available") << "unfilled stays visible";
}

TEST(Translate, UnknownLanguagesReadEnglishAndUnknownKeysReadThemselves) {
  EXPECT_EQ(translate("fr", "close"), "Close");
  EXPECT_EQ(translate("", "close"), "Close");
  EXPECT_EQ(translate("zh", "no_such_key"), "no_such_key");
}

TEST(ResolveLanguage, ChineseSystemsOfAnyFormGetChineseOthersEnglish) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"system", "zh-CN", "zh"},     {"system", "zh-TW", "zh"},  {"system", "zh-Hant-HK", "zh"},
      {"system", "ZH", "zh"},        {"system", "zh-Hans", "zh"}, {"system", "en-US", "en"},
      {"system", "fr", "en"},        {"system", "", "en"},        {"system", "ja-JP", "en"},
      {"en", "zh-CN", "en"},         {"zh", "en-US", "zh"},
  };
  for (const auto& [choice, system, expected] : cases) {
    EXPECT_EQ(resolveLanguage(choice, system), expected) << choice << " on " << system;
  }
}

}  // namespace
}  // namespace tibbly::ui
