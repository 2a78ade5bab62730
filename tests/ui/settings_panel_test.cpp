// The package panel against the real package commands and store: every outcome and its notice.
#include <gtest/gtest.h>

#include <QPointer>
#include <algorithm>

#include "tests/ui/settings_rig.h"
#include "ui/pet/load_guard.h"

namespace tibbly::ui {
namespace {

using test::SettingsRig;

struct PanelRig : SettingsRig {
  PetPackagePanel* panel = nullptr;
  std::vector<QString> questions;
  bool answer = true;

  PanelRig() : SettingsRig(R"({"onboardingSeen":true,"languagePreference":"en"})") {
    mount();
    panel = window->packagePanel();
    panel->setConfirm([this](QWidget*, const QString& q) {
      questions.push_back(q);
      return answer;
    });
  }
  void choose(const std::string& path) { dummy.dialogs.answer = "file://" + path; }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const auto& p : panel->packages()) out.push_back(p.id);
    return out;
  }
  std::string notice() {
    if (!panel->notice()) return "";
    return panel->notice()->colour + ": " + text("pkg-notice-title").toStdString() + " / " +
           text("pkg-notice-text").toStdString();
  }
};

TEST(PetPackagePanel, ImportSelectsTheNewPetAndReimportUpdatesIt) {
  PanelRig rig;
  EXPECT_EQ(rig.ids(), std::vector<std::string>{"zizer-izuzari"});
  EXPECT_FALSE(rig.shown("pkg-delete-zizer-izuzari")) << "the shipped pet cannot be deleted";
  EXPECT_FALSE(rig.window->findChild<QPushButton*>("pkg-use-zizer-izuzari")->isEnabled());

  rig.choose(rig.archive("cat-2", "Cat Two"));
  rig.click("pkg-import");
  rig.settle();
  EXPECT_EQ(rig.notice(), "green: Character Pack Updated / Imported and switched to Cat Two");
  EXPECT_EQ(rig.ids(), (std::vector<std::string>{"zizer-izuzari", "cat-2"}));
  EXPECT_EQ(rig.panel->selectedId(), "cat-2");
  EXPECT_EQ(rig.text("pkg-use-cat-2"), "Active");
  EXPECT_EQ(rig.text("pkg-use-zizer-izuzari"), "Use");
  EXPECT_EQ(rig.text("pkg-badge-cat-2"), "Imported");
  EXPECT_EQ(rig.storedPreferences().value("selectedPetId", ""), "cat-2");
  EXPECT_EQ(rig.log.back(), R"(pet-package-changed "cat-2")");
  ASSERT_TRUE(test::processEventsUntil([&] {
    auto* preview = rig.window->findChild<QLabel*>("pkg-preview-cat-2");
    return preview && !preview->pixmap().isNull();
  })) << "the imported pet's idle frame is shown";

  // The same id again, renamed: replaced and selected again.
  rig.choose(rig.archive("cat-2", "Cat Two Again", 201));
  rig.click("pkg-import");
  rig.settle();
  EXPECT_EQ(rig.notice(), "green: Character Pack Updated / Imported and switched to Cat Two Again");
  EXPECT_EQ(rig.ids(), (std::vector<std::string>{"zizer-izuzari", "cat-2"}));
  EXPECT_EQ(rig.text("pkg-name-cat-2"), "Cat Two Again");
}

TEST(PetPackagePanel, CancelledOrRefusedImports) {
  PanelRig rig;
  rig.choose(rig.dir.path + "/not-there.zip");
  rig.click("pkg-import");
  rig.settle();
  EXPECT_EQ(rig.notice(), "red: Character Pack Error / role package must use .tibbly extension: " + rig.dir.path +
                              "/not-there.zip");

  rig.dummy.dialogs.answer.reset();  // cancelled: the old notice goes, nothing else shows
  rig.click("pkg-import");
  rig.settle();
  EXPECT_EQ(rig.notice(), "");
  EXPECT_EQ(rig.ids(), std::vector<std::string>{"zizer-izuzari"});
  EXPECT_EQ(rig.storedPreferences().value("selectedPetId", "zizer-izuzari"), "zizer-izuzari");
}

TEST(PetPackagePanel, ASecondActionWhileOneRunsIsBusyAndShowsNothing) {
  PanelRig rig;
  rig.choose(rig.archive("cat-2", "Cat Two"));
  rig.panel->importPackage();
  EXPECT_TRUE(rig.panel->busy());
  EXPECT_FALSE(rig.window->findChild<QPushButton*>("pkg-import")->isEnabled());
  rig.panel->importPackage();  // before the disabled state could stop it
  rig.settle();
  EXPECT_EQ(rig.dummy.dialogs.asked.size(), 1u);
  EXPECT_FALSE(rig.panel->busy());
  EXPECT_EQ(rig.notice(), "green: Character Pack Updated / Imported and switched to Cat Two");
}

// Files the program was asked to open: imported one after the other with the import's notices,
// the last one selected; one that arrives during another operation waits for it.
TEST(PetPackagePanel, OpenedFilesAreImportedInTurn) {
  PanelRig rig;
  const std::string broken = rig.dir.path + "/broken.tibbly";
  test::writeFile(broken, "not a zip");
  rig.openedPackages.push({rig.archive("cat-2", "Cat Two"), broken});
  rig.bridge.events().broadcast("pet-package-opened", nullptr);
  rig.settle();
  EXPECT_EQ(rig.ids(), (std::vector<std::string>{"zizer-izuzari", "cat-2"}));
  EXPECT_EQ(rig.panel->selectedId(), "cat-2");
  ASSERT_TRUE(rig.panel->notice());
  EXPECT_EQ(rig.panel->notice()->colour, "red") << "the second file's failure is the last word";
  EXPECT_TRUE(rig.dummy.dialogs.asked.empty());

  // A failure earlier in the run is not wiped out by a later success.
  rig.openedPackages.push({broken, rig.archive("cat-5", "Cat Five")});
  rig.bridge.events().broadcast("pet-package-opened", nullptr);
  rig.settle();
  EXPECT_EQ(rig.panel->selectedId(), "cat-5");
  ASSERT_TRUE(rig.panel->notice());
  EXPECT_EQ(rig.panel->notice()->colour, "red");
  const std::string text = rig.panel->notice()->text;
  const size_t lineBreak = text.find('\n');
  ASSERT_NE(lineBreak, std::string::npos) << text;
  EXPECT_FALSE(text.substr(0, lineBreak).empty()) << "the failure's text comes first";
  EXPECT_EQ(text.substr(lineBreak + 1), "Imported and switched to Cat Five");

  rig.choose(rig.archive("cat-3", "Cat Three"));
  rig.panel->importPackage();
  ASSERT_TRUE(rig.panel->busy());
  rig.openedPackages.push({rig.archive("cat-4", "Cat Four")});
  rig.bridge.events().broadcast("pet-package-opened", nullptr);
  rig.settle();
  auto ids = rig.ids();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"cat-2", "cat-3", "cat-4", "cat-5", "zizer-izuzari"}));
  EXPECT_EQ(rig.panel->selectedId(), "cat-4");
  EXPECT_EQ(rig.notice(), "green: Character Pack Updated / Imported and switched to Cat Four");

  rig.bridge.events().broadcast("pet-package-opened", nullptr);  // nothing waiting: nothing changes
  rig.settle();
  EXPECT_EQ(rig.notice(), "green: Character Pack Updated / Imported and switched to Cat Four");
}

TEST(PetPackagePanel, DeletingTheSelectedPetFallsBackToTheShippedOne) {
  PanelRig rig;
  rig.choose(rig.archive("cat-2", "Cat Two"));
  rig.click("pkg-import");
  rig.settle();

  rig.answer = false;
  rig.click("pkg-delete-cat-2");
  rig.settle();
  ASSERT_EQ(rig.questions.size(), 1u);
  EXPECT_EQ(rig.questions[0], R"(Delete "Cat Two"? The character pack will be removed from this device.)");
  EXPECT_EQ(rig.ids(), (std::vector<std::string>{"zizer-izuzari", "cat-2"})) << "declined: nothing happens";

  rig.answer = true;
  rig.log.clear();
  rig.click("pkg-delete-cat-2");
  rig.settle();
  EXPECT_EQ(rig.notice(), "green: Character Pack Updated / Deleted Cat Two");
  EXPECT_EQ(rig.ids(), std::vector<std::string>{"zizer-izuzari"});
  EXPECT_EQ(rig.panel->selectedId(), "zizer-izuzari");
  EXPECT_EQ(rig.text("pkg-use-zizer-izuzari"), "Active");
  EXPECT_EQ(rig.log, std::vector<std::string>{R"(pet-package-changed "zizer-izuzari")"});
}

// Keyboard users meet the cards' buttons in the order they are drawn: after the list comes the
// import button, and before it the last card's buttons, however often the list was rebuilt.
TEST(PetPackagePanel, TabOrderFollowsTheCards) {
  PanelRig rig;
  rig.choose(rig.archive("cat-2", "Cat Two"));
  rig.click("pkg-import");
  rig.settle();
  rig.panel->retranslate("zh");
  // The two enabled buttons the keyboard reaches just before the import button.
  std::vector<std::string> before;
  QWidget* w = rig.window->findChild<QPushButton*>("pkg-import");
  while (before.size() < 2) {
    w = w->previousInFocusChain();
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) before.insert(before.begin(), w->objectName().toStdString());
  }
  EXPECT_EQ(before, (std::vector<std::string>{"pkg-use-zizer-izuzari", "pkg-delete-cat-2"}));
}

// The window renders for many reasons: the cards' buttons must survive that, or a click whose
// press and release straddle a render is lost.
TEST(PetPackagePanel, RenderingUnchangedCardsKeepsTheirButtons) {
  PanelRig rig;
  rig.choose(rig.archive("cat-2", "Cat Two"));
  rig.click("pkg-import");
  rig.settle();
  QPointer<QPushButton> button = rig.window->findChild<QPushButton*>("pkg-delete-cat-2");
  ASSERT_TRUE(button);
  rig.bridge.events().broadcast("device-changed", Json{{"kind", "mouseMove"}, {"value", {{"x", 1.0}, {"y", 2.0}}}});
  rig.panel->retranslate("en");
  rig.settle();
  EXPECT_TRUE(button) << "an unchanged card was rebuilt";
  rig.panel->retranslate("zh");
  rig.settle();
  EXPECT_NE(rig.window->findChild<QPushButton*>("pkg-delete-cat-2"), button.data()) << "a new language rebuilds the cards";
  EXPECT_EQ(rig.text("pkg-delete-cat-2"), "删除");
}

TEST(PetPackagePanel, DeletingAPetRemovedElsewhereShowsTheCoreMessageAfterARefresh) {
  PanelRig rig;
  rig.choose(rig.archive("cat-2", "Cat Two"));
  rig.click("pkg-import");
  rig.settle();
  ASSERT_TRUE(rig.store->delete_installed("cat-2").ok());  // another process
  rig.click("pkg-delete-cat-2");
  rig.settle();
  EXPECT_EQ(rig.notice(), "red: Character Pack Error / installed role does not exist: cat-2");
  EXPECT_EQ(rig.ids(), std::vector<std::string>{"zizer-izuzari"});
}

TEST(PetPackagePanel, UseSwitchesThePetAndBuiltInDeletionIsRefused) {
  PanelRig rig;
  rig.choose(rig.archive("cat-2", "Cat Two"));
  rig.click("pkg-import");
  rig.settle();
  rig.log.clear();
  rig.click("pkg-use-zizer-izuzari");
  rig.settle();
  EXPECT_EQ(rig.panel->selectedId(), "zizer-izuzari");
  EXPECT_EQ(rig.notice(), "") << "the import notice went with the new action";
  EXPECT_EQ(rig.log, std::vector<std::string>{R"(pet-package-changed "zizer-izuzari")"});

  rig.panel->deletePackage(rig.panel->packages().front());
  rig.settle();
  EXPECT_EQ(rig.notice(), "red: Character Pack Error / Built-in pet package cannot be deleted: zizer-izuzari");
}

TEST(PetPackagePanel, AFirstListingThatFailsShowsItsMessageAndAnEmptyList) {
  SettingsRig rig(R"({"onboardingSeen":true,"languagePreference":"zh"})");
  // An installed package whose atlas no longer matches its manifest.
  std::filesystem::create_directories(rig.appData + "/pets/cat-2");
  test::writePackage(rig.appData + "/pets/cat-2", test::validManifest(), test::validAtlas(), test::PngSpec{100, 64});
  rig.mount();
  auto* panel = rig.window->packagePanel();
  ASSERT_TRUE(panel->notice());
  EXPECT_EQ(panel->notice()->colour, "red");
  EXPECT_EQ(rig.text("pkg-notice-title"), "角色包操作失败");
  EXPECT_FALSE(panel->notice()->text.empty());
  EXPECT_TRUE(panel->packages().empty());
}

TEST(PetPackagePanel, APackageThatFailedToLoadLastTimeSaysSoAndUseTriesAgain) {
  PanelRig rig;
  rig.choose(rig.archive("cat-2", "Cat Two"));
  rig.click("pkg-import");
  rig.settle();
  ASSERT_EQ(rig.panel->selectedId(), "cat-2");
  EXPECT_FALSE(rig.shown("pkg-failed-cat-2"));
  // The last start died while loading it.
  const PetLoadGuard guard(rig.appData);
  guard.loading("cat-2");
  ASSERT_EQ(guard.takeOverLeftover(), "cat-2");
  rig.panel->refresh();
  rig.settle();
  EXPECT_TRUE(rig.shown("pkg-failed-cat-2"));
  EXPECT_EQ(rig.text("pkg-failed-cat-2"), "Failed to load last time, so the built-in character is shown. Use tries again.");
  EXPECT_EQ(rig.text("pkg-use-cat-2"), "Use") << "still selected, but not in use";
  EXPECT_FALSE(rig.shown("pkg-failed-zizer-izuzari"));

  const size_t logged = rig.log.size();
  rig.click("pkg-use-cat-2");
  rig.settle();
  EXPECT_EQ(guard.failedLastTime(), std::nullopt) << "the next load is a normal attempt";
  ASSERT_GT(rig.log.size(), logged);
  EXPECT_EQ(rig.log.back(), R"(pet-package-changed "cat-2")");
  EXPECT_FALSE(rig.shown("pkg-failed-cat-2"));
  EXPECT_EQ(rig.text("pkg-use-cat-2"), "Active");
  EXPECT_EQ(rig.storedPreferences().value("selectedPetId", ""), "cat-2");
}

}  // namespace
}  // namespace tibbly::ui
