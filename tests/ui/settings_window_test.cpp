// The settings window on the offscreen platform: every section in both languages, the first-run
// notice, preference changes reaching the pet, the keyboard and mouse diagnostics, About.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QAbstractItemView>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>

#include "tests/ui/settings_rig.h"

namespace tibbly::ui {
namespace {

using test::SettingsRig;

TEST(SettingsWindow, EverySectionSpeaksTheLanguageInEffect) {
  struct Row {
    const char* widget;
    const char* key;
  };
  const Row rows[] = {
      {"settings-title", "settings_title"},     {"onboarding-title", "onboarding_title"},
      {"onboarding-desc", "onboarding_desc_windows"}, {"onboarding-got-it", "got_it"},
      {"onboarding-later", "later"},            {"language-title", "language_title"},
      {"pkg-title", "pet_title"},               {"pkg-desc", "pet_desc"},
      {"pkg-import", "pkg_import"},             {"size-title", "settings_size"},
      {"keyboard-title", "settings_keyboard"},  {"device-status", "keyboard_waiting_windows"},
      {"keyboard-tip", "keyboard_reinstall_tip_windows"}, {"update-title", "update_title"},
      {"update-check", "check_update"},         {"about-title", "about_title"},
      {"visit-website", "visit_website"},       {"third-party-notices", "third_party_notices"},
      {"copy-contact", "copy_wechat"},          {"follow-profile", "follow_on_x"},
      {"settings-close", "close"},              {"pkg-badge-zizer-izuzari", "pkg_badge_builtin"},
      {"pkg-use-zizer-izuzari", "pkg_using"},
  };
  for (const auto& [choice, language] : std::vector<std::pair<std::string, std::string>>{{"zh", "zh"}, {"en", "en"}}) {
    SCOPED_TRACE(choice);
    SettingsRig rig(R"({"languagePreference":")" + choice + R"("})");
    rig.mount();
    for (const Row& row : rows) {
      EXPECT_EQ(rig.text(row.widget).toStdString(), translate(language, row.key)) << row.widget;
    }
    EXPECT_EQ(rig.text("about-version").toStdString(), translate(language, "version", {{"{v}", "0.1.1"}}));
    EXPECT_EQ(rig.text("contact-id"), "WeChat: tibbly_maker");
    EXPECT_EQ(rig.window->findChild<QCheckBox*>("autostart-switch")->text().toStdString(),
              translate(language, "settings_autostart"));
    auto* size = rig.window->findChild<QComboBox*>("size-select");
    EXPECT_EQ(size->itemText(0).toStdString(), translate(language, "settings_size_s"));
    EXPECT_EQ(size->currentData().toString(), "M");
    auto* lang = rig.window->findChild<QComboBox*>("language-select");
    EXPECT_EQ(lang->itemText(0).toStdString(), translate(language, "language_system"));
    EXPECT_EQ(lang->itemText(1), "简体中文");
    EXPECT_EQ(lang->itemText(2), "English");
  }
}

TEST(SettingsWindow, SwitchingTheLanguageRedrawsEverythingAtOnceButTheFixedLiterals) {
  SettingsRig rig(R"({"onboardingSeen":true,"languagePreference":"zh"})");
  rig.mount();
  EXPECT_EQ(rig.text("diag-mouse"), "Mouse native 0/0/0; frontend 0; last 无");
  EXPECT_EQ(rig.text("diag-keyboard"), "Diagnostics: listening 未启动; native kbd 0/0; frontend kbd 0");
  auto* lang = rig.window->findChild<QComboBox*>("language-select");
  lang->setCurrentIndex(2);
  emit lang->activated(2);
  // No event loop turn: the redraw happens inside the choice.
  EXPECT_EQ(rig.text("settings-title"), "Tibbly Settings");
  EXPECT_EQ(rig.text("diag-mouse"), "Mouse native 0/0/0; frontend 0; last —");
  EXPECT_EQ(rig.text("diag-keyboard"), "Diagnostics: listening inactive; native kbd 0/0; frontend kbd 0");
  EXPECT_EQ(rig.text("pkg-use-zizer-izuzari"), "Active");
  EXPECT_EQ(rig.text("update-check"), "Check for Updates");
  rig.settle();
  EXPECT_EQ(rig.storedPreferences().value("languagePreference", ""), "en");
  EXPECT_NE(std::find(rig.log.begin(), rig.log.end(), R"(settings-changed {"languagePreference":"en"})"), rig.log.end());
  EXPECT_NE(std::find(rig.log.begin(), rig.log.end(), "set_app_language en"), rig.log.end());
}

TEST(SettingsWindow, SystemChoiceFollowsTheSystemLanguage) {
  for (const auto& [system, title] : std::vector<std::pair<std::string, QString>>{{"zh-Hant-HK", "Tibbly 设置"},
                                                                                   {"de-DE", "Tibbly Settings"}}) {
    SettingsRig rig;
    rig.mount("other", system);
    EXPECT_EQ(rig.text("settings-title"), title) << system;
  }
}

TEST(SettingsWindow, FirstRunNoticeStaysUntilAcknowledged) {
  SettingsRig rig("{}");
  rig.mount();
  ASSERT_TRUE(rig.shown("onboarding-notice"));
  rig.click("onboarding-later");
  rig.settle();
  EXPECT_EQ(rig.log.back(), "hide_settings");
  EXPECT_TRUE(rig.shown("onboarding-notice")) << "later keeps the notice for next time";
  EXPECT_FALSE(rig.storedPreferences().value("onboardingSeen", false));

  rig.click("onboarding-got-it");
  rig.settle();
  EXPECT_FALSE(rig.shown("onboarding-notice"));
  EXPECT_TRUE(rig.storedPreferences().value("onboardingSeen", false));

  SettingsRig seen(R"({"onboardingSeen":true})");
  seen.mount();
  EXPECT_FALSE(seen.shown("onboarding-notice"));
}

TEST(SettingsWindow, SizeChangeReachesThePetAndIsStored) {
  SettingsRig rig;
  rig.mount();
  auto* size = rig.window->findChild<QComboBox*>("size-select");
  size->setCurrentIndex(2);
  emit size->activated(2);
  rig.settle();
  EXPECT_EQ(rig.log.back(), R"(settings-changed {"sizePreset":"L"})");
  EXPECT_EQ(rig.uiState->get().sizePreset, "L");
  EXPECT_EQ(rig.storedPreferences().value("sizePreset", ""), "L");
}

// An open list shows the row under the pointer highlighted, and its text stays readable there.
TEST(SettingsWindow, TheHighlightedRowOfAnOpenListKeepsItsText) {
  SettingsRig rig(R"({"onboardingSeen":true,"languagePreference":"en"})");
  rig.mount();
  for (const char* name : {"size-select", "language-select"}) {
    SCOPED_TRACE(name);
    auto* combo = rig.window->findChild<QComboBox*>(name);
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    for (int row = 0; row < combo->count(); ++row) {
      list->setCurrentIndex(combo->model()->index(row, 0));  // what hovering a row does
      QCoreApplication::processEvents();
      const QImage shot = list->viewport()->grab().toImage();
      const QRect rect = list->visualRect(list->currentIndex()).intersected(shot.rect());
      ASSERT_FALSE(rect.isEmpty());
      int darkest = 255;
      for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) darkest = std::min(darkest, qGray(shot.pixel(x, y)));
      }
      EXPECT_LT(darkest, 100) << "row " << row << " (" << combo->itemText(row).toStdString() << ") shows no text";
    }
    combo->hidePopup();
  }
}

TEST(SettingsWindow, WalkOnWindowsSwitchSitsBelowTheSizeAndIsStoredKeepingUnknownMembers) {
  SettingsRig rig(R"({"onboardingSeen":true,"walkOnWindows":true,"theme":"dark"})");
  rig.mount();
  rig.settle();
  auto* size = rig.window->findChild<QComboBox*>("size-select");
  auto* walk = rig.window->findChild<QCheckBox*>("walk-on-windows-switch");
  ASSERT_TRUE(walk);
  EXPECT_EQ(walk->text(), "Walk on windows");
  EXPECT_TRUE(walk->isChecked());  // as stored
  auto* layout = size->parentWidget()->layout();
  EXPECT_EQ(layout->indexOf(walk), layout->indexOf(size) + 1);
  walk->click();
  rig.settle();
  EXPECT_FALSE(walk->isChecked());
  EXPECT_EQ(rig.log.back(), R"(settings-changed {"walkOnWindows":false})");
  EXPECT_EQ(rig.storedPreferences().value("walkOnWindows", true), false);
  EXPECT_EQ(rig.storedPreferences().value("theme", ""), "dark");  // what this version does not know stays
}

TEST(SettingsWindow, StartAtLoginSwitchShowsWhatTheSystemAccepted) {
  struct Case {
    const char* name;
    bool refuse;
    bool expectOn;
  };
  for (const Case& c : {Case{"accepted", false, true}, Case{"refused", true, false}}) {
    SCOPED_TRACE(c.name);
    SettingsRig rig;
    rig.dummy.autostart.failEnable = c.refuse;
    rig.mount();
    auto* sw = rig.window->findChild<QCheckBox*>("autostart-switch");
    ASSERT_FALSE(sw->isChecked());
    sw->click();
    rig.settle();
    EXPECT_EQ(sw->isChecked(), c.expectOn);
    EXPECT_EQ(rig.dummy.autostart.enabled, c.expectOn);
    EXPECT_EQ(rig.storedPreferences().value("autoStart", false), c.expectOn);
  }
}

TEST(SettingsWindow, DeviceStatusByAccessAndPlatform) {
  struct Case {
    std::string platform;
    std::string access;  // what reaches the window: nothing, a device event, a device error
    const char* key;
    bool red;
  };
  const Case cases[] = {
      {"macos", "unknown", "keyboard_waiting", false},
      {"other", "unknown", "keyboard_waiting_windows", false},
      {"macos", "active", "device_active", false},
      {"other", "active", "device_active", false},
      {"macos", "unavailable", "device_unavailable", true},
      {"other", "unavailable", "device_unavailable_windows", true},
      {"linux", "unknown", "keyboard_waiting_linux", false},
      {"linux", "active", "device_active", false},
      {"linux", "unavailable", "device_unavailable_linux", true},
      {"windows", "unavailable", "device_unavailable_windows", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform + " " + c.access);
    SettingsRig rig(R"({"onboardingSeen":true,"languagePreference":"en"})");
    rig.mount(c.platform);
    if (c.access == "active") rig.bridge.events().broadcast("device-changed", Json{{"kind", "mouseMove"}, {"value", {{"x", 1}, {"y", 2}}}});
    if (c.access == "unavailable") rig.bridge.events().broadcast("device-error", "event tap refused");
    rig.settle();
    EXPECT_EQ(rig.text("device-status").toStdString(), translate("en", c.key));
    EXPECT_EQ(rig.window->findChild<QLabel*>("device-status")->property("role").toString() == "error", c.red);
    EXPECT_EQ(rig.shown("open-accessibility"), c.platform == "macos");
    const std::string tipKey = c.platform == "macos"   ? "keyboard_reinstall_tip"
                               : c.platform == "linux" ? "keyboard_reinstall_tip_linux"
                                                       : "keyboard_reinstall_tip_windows";
    EXPECT_EQ(rig.text("keyboard-tip").toStdString(), translate("en", tipKey));
  }
}

// Every text of the keyboard section and the first-run notice, per platform and language, with
// the blocked-keyboard notice showing; Linux names neither of the other systems anywhere.
TEST(SettingsWindow, KeyboardSectionTextsPerPlatform) {
  struct Case {
    std::string platform;
    std::string suffix;  // of the variant keys this platform reads
  };
  const Case cases[] = {{"macos", ""}, {"linux", "_linux"}, {"windows", "_windows"}, {"other", "_windows"}};
  const std::pair<const char*, std::string> variants[] = {{"onboarding-desc", "onboarding_desc"},
                                                          {"device-status", "keyboard_waiting"},
                                                          {"keyboard-tip", "keyboard_reinstall_tip"},
                                                          {"keyboard-blocked-text", "keyboard_mouse_ok_kbd_zero"}};
  for (const Case& c : cases) {
    for (const char* language : {"zh", "en"}) {
      SCOPED_TRACE(c.platform + " " + language);
      SettingsRig rig(std::string(R"({"onboardingSeen":false,"languagePreference":")") + language + "\"}");
      rig.diagnostics = {true, 1, 1, 40, 0, 0, "mouseMove", ""};
      rig.mount(c.platform);
      ASSERT_TRUE(test::processEventsUntil([&] { return rig.shown("keyboard-blocked"); }));
      ASSERT_TRUE(rig.shown("onboarding-notice"));
      for (const auto& [widget, key] : variants) {
        EXPECT_EQ(rig.text(widget).toStdString(), translate(language, key + c.suffix)) << widget;
      }
      EXPECT_EQ(rig.shown("open-accessibility"), c.platform == "macos");
      EXPECT_EQ(rig.shown("open-input-monitoring"), c.platform == "macos");
      if (c.platform != "linux") continue;
      for (QWidget* w : rig.window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(rig.window.get())) continue;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        if (auto* b = qobject_cast<QPushButton*>(w)) text = b->text();
        EXPECT_FALSE(text.contains("Windows")) << w->objectName().toStdString() << ": " << text.toStdString();
        EXPECT_FALSE(text.contains("macOS")) << w->objectName().toStdString() << ": " << text.toStdString();
      }
    }
  }
}

TEST(SettingsWindow, DiagnosticsLinesCountWhatThisWindowReceived) {
  SettingsRig rig(R"({"onboardingSeen":true,"languagePreference":"en"})");
  rig.mount("macos");
  EXPECT_EQ(rig.text("diag-mouse"), "Mouse native 0/0/0; frontend 0; last —");
  EXPECT_FALSE(rig.shown("diag-error"));
  EXPECT_FALSE(rig.shown("keyboard-blocked"));

  // Mouse without keyboard: the blocked notice at the next poll.
  rig.diagnostics = {true, 4, 4, 310, 0, 0, "mouseMove", ""};
  ASSERT_TRUE(test::processEventsUntil([&] { return rig.shown("keyboard-blocked"); }));
  EXPECT_EQ(rig.text("keyboard-blocked-title"), "Keyboard Events Not Received");
  EXPECT_EQ(rig.text("keyboard-blocked-text").toStdString(), translate("en", "keyboard_mouse_ok_kbd_zero"));

  auto send = [&](const char* kind, int times) {
    for (int i = 0; i < times; ++i) rig.bridge.events().broadcast("device-changed", Json{{"kind", kind}, {"value", "KeyA"}});
  };
  send("keyboardPress", 12);
  send("keyboardRelease", 12);
  send("mousePress", 4);
  send("mouseRelease", 4);
  send("mouseMove", 310);
  rig.diagnostics = {true, 4, 4, 310, 12, 12, "mouseMove", "hook restarted"};
  ASSERT_TRUE(test::processEventsUntil([&] { return !rig.shown("keyboard-blocked"); }));
  EXPECT_EQ(rig.text("diag-keyboard"), "Diagnostics: listening active; native kbd 12/12; frontend kbd 24");
  EXPECT_EQ(rig.text("diag-mouse"), "Mouse native 4/4/310; frontend 318; last mouseMove");
  EXPECT_TRUE(rig.shown("diag-error"));
  EXPECT_EQ(rig.text("diag-error"), "hook error: hook restarted");

  rig.click("open-input-monitoring");
  rig.click("open-accessibility");
  rig.settle();
  EXPECT_EQ(std::vector<std::string>(rig.log.end() - 2, rig.log.end()),
            (std::vector<std::string>{"open_macos_privacy_settings input_monitoring",
                                      "open_macos_privacy_settings accessibility"}));
}

// The diagnostics are polled every second for the window on screen; a hidden one (most of the
// program's life) asks for nothing, and catches up as soon as it shows again.
TEST(SettingsWindow, DiagnosticsArePolledOnlyWhileTheWindowIsShown) {
  SettingsRig rig(R"({"onboardingSeen":true,"languagePreference":"en"})");
  rig.mount();
  ASSERT_TRUE(test::processEventsUntil([&] { return rig.diagnosticsPolls >= 2; }, 3000));  // at once, then a second later
  rig.window->hide();
  rig.settle();
  const int whileShown = rig.diagnosticsPolls;
  QElapsedTimer hidden;
  hidden.start();
  while (hidden.elapsed() < 1300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(rig.diagnosticsPolls, whileShown);

  rig.diagnostics = {true, 4, 4, 310, 0, 0, "mouseMove", ""};
  rig.window->show();
  ASSERT_TRUE(test::processEventsUntil([&] { return rig.shown("keyboard-blocked"); }, 500));
  EXPECT_EQ(rig.diagnosticsPolls, whileShown + 1);
}

TEST(SettingsWindow, AboutLinksCopyAndClose) {
  SettingsRig rig(R"({"onboardingSeen":true,"languagePreference":"en"})");
  rig.mount();
  rig.click("visit-website");
  rig.click("follow-profile");
  EXPECT_EQ(rig.opened, (std::vector<std::string>{"https://tibbly.example", "https://x.example/tibbly"}));
  rig.click("third-party-notices");
  rig.click("settings-close");
  rig.settle();
  EXPECT_EQ(std::vector<std::string>(rig.log.end() - 2, rig.log.end()),
            (std::vector<std::string>{"open_third_party_notices", "hide_settings"}));

  rig.click("copy-contact");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "tibbly_maker");
  EXPECT_EQ(rig.text("copy-contact"), "Copied!");
  ASSERT_TRUE(test::processEventsUntil([&] { return rig.text("copy-contact") == "Copy WeChat"; }));
}

TEST(SettingsWindow, ShowsTheVersionAndOutsideTheShellTheBuiltInOne) {
  QTemporaryDir dir;
  auto state = std::make_shared<SharedUiState>("en-US");
  SettingsOptions options;
  options.shippedRoot = dir.path().toStdString();
  SettingsWindow window(BridgeClient::detached(dir.path().toStdString()), state, options);
  EXPECT_EQ(window.findChild<QLabel*>("about-version")->text(), "Version v0.1.1");
}

}  // namespace
}  // namespace tibbly::ui
