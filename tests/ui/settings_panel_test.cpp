// The package panel against the real package commands and store: every outcome and its notice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

#include "tests/ui/settings_rig.h"
#include "ui/settings/plain_text.h"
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
    // Long words in the notice carry invisible break chances; the words are what counts here.
    return panel->notice()->colour + ": " + text("pkg-notice-title").toStdString() + " / " +
           text("pkg-notice-text").remove(QChar(0x200B)).toStdString();
  }
  // Installs a package behind the panel's back (as another start would) and shows the new list.
  void install(const std::string& id, const std::string& name, const std::string& author = "Tests") {
    auto manifest = test::validManifest(id, name);
    manifest["author"] = author;
    const std::string path = dir.path + "/" + id + ".tibbly";
    test::writeFile(path, test::zipBytes(test::packageZip(manifest, test::validAtlas(), test::PngSpec{192, 64, false, 90})));
    ASSERT_TRUE(store->install_archive(path).ok()) << id;
  }
  void reload() {
    panel->refresh();
    settle();
  }
  std::vector<std::string> cardNames() {
    std::vector<std::string> out;
    for (auto* card : panel->findChildren<QFrame*>()) {
      if (card->objectName().startsWith("pkg-card-")) out.push_back(card->objectName().mid(9).toStdString());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

// The label shows `text` character for character: whole, or its beginning and an ellipsis when
// the card is too narrow.
bool shownAsWritten(const QLabel* l, const std::string& text) {
  const QString shown = l->text();
  const QString full = QString::fromStdString(text);
  if (shown == full) return true;
  return shown.endsWith(QChar(0x2026)) && full.startsWith(shown.chopped(1));
}

// The plain text a tooltip shows.
std::string toolTipText(const QWidget* w) {
  QTextDocument doc;
  doc.setHtml(w->toolTip());
  return doc.toPlainText().toStdString();
}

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

// A file opened from outside is imported only after the user saw what it is and agreed: the
// question names the package and its author as written, and says what it replaces. No leaves
// everything as it was; Import Pack (a file the user picked) asks nothing.
TEST(PetPackagePanel, OpenedFilesAreImportedOnlyOnceTheUserAgrees) {
  PanelRig rig;
  auto manifest = test::validManifest("cat-2", "<a href=\"x\">Cat</a><!--");
  manifest["author"] = "Mallory <i>&amp;</i>";
  const std::string path = rig.dir.path + "/opened.tibbly";
  test::writeFile(path, test::zipBytes(test::packageZip(manifest, test::validAtlas())));

  struct Step {
    const char* language;
    bool answer;
    std::string question;
  };
  const std::vector<Step> steps = {
      {"en", false, R"(Import the character pack "<a href="x">Cat</a><!--" by Mallory <i>&amp;</i>?)"},
      {"zh", false, R"(导入 Mallory <i>&amp;</i> 制作的角色包"<a href="x">Cat</a><!--"？)"},
      {"en", true, R"(Import the character pack "<a href="x">Cat</a><!--" by Mallory <i>&amp;</i>?)"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.question);
    rig.panel->retranslate(step.language);
    rig.answer = step.answer;
    rig.questions.clear();
    rig.log.clear();
    rig.openedPackages.push({path});
    rig.bridge.events().broadcast("pet-package-opened", nullptr);
    rig.settle();
    ASSERT_EQ(rig.questions.size(), 1u);
    EXPECT_EQ(rig.questions[0].toStdString(), step.question);
    if (!step.answer) {
      EXPECT_EQ(rig.ids(), std::vector<std::string>{"zizer-izuzari"}) << "declined: nothing installed";
      EXPECT_EQ(rig.panel->selectedId(), "zizer-izuzari");
      EXPECT_TRUE(rig.log.empty()) << "nothing selected";
      EXPECT_FALSE(rig.panel->notice());
      EXPECT_TRUE(std::filesystem::is_empty(rig.store->stagingDir()));
    }
  }
  EXPECT_EQ(rig.ids(), (std::vector<std::string>{"zizer-izuzari", "cat-2"}));
  EXPECT_EQ(rig.panel->selectedId(), "cat-2");

  // The same id again: the question says what it replaces; no keeps the installed one.
  test::writeFile(path, test::zipBytes(test::packageZip(test::validManifest("cat-2", "Cat Again"), test::validAtlas())));
  rig.answer = false;
  rig.questions.clear();
  rig.openedPackages.push({path});
  rig.bridge.events().broadcast("pet-package-opened", nullptr);
  rig.settle();
  ASSERT_EQ(rig.questions.size(), 1u);
  EXPECT_EQ(rig.questions[0].toStdString(),
            R"(Import the character pack "Cat Again" by Tests? It replaces the installed "<a href="x">Cat</a><!--".)");
  EXPECT_EQ(toolTipText(rig.window->findChild<QLabel*>("pkg-name-cat-2")), "<a href=\"x\">Cat</a><!--");
  rig.panel->retranslate("zh");
  rig.openedPackages.push({path});
  rig.bridge.events().broadcast("pet-package-opened", nullptr);
  rig.settle();
  ASSERT_EQ(rig.questions.size(), 2u);
  EXPECT_EQ(rig.questions[1].toStdString(),
            R"(导入 Tests 制作的角色包"Cat Again"？它将替换已安装的"<a href="x">Cat</a><!--"。)");

  // Several files: each asked about in turn; a no skips only that one.
  rig.panel->retranslate("en");
  rig.questions.clear();
  int asked = 0;
  rig.panel->setConfirm([&](QWidget*, const QString& q) {
    rig.questions.push_back(q);
    return ++asked != 1;  // no to the first, yes to the second
  });
  rig.openedPackages.push({rig.archive("cat-3", "Cat Three"), rig.archive("cat-4", "Cat Four")});
  rig.bridge.events().broadcast("pet-package-opened", nullptr);
  rig.settle();
  EXPECT_EQ(rig.questions.size(), 2u);
  EXPECT_EQ(rig.ids(), (std::vector<std::string>{"zizer-izuzari", "cat-2", "cat-4"})) << "cat-3 declined";
  EXPECT_EQ(rig.panel->selectedId(), "cat-4");

  // Import Pack asks nothing new.
  rig.questions.clear();
  rig.choose(rig.archive("cat-5", "Cat Five"));
  rig.click("pkg-import");
  rig.settle();
  EXPECT_TRUE(rig.questions.empty());
  EXPECT_EQ(rig.panel->selectedId(), "cat-5");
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

// Rebuilt for every reason there is (a new list, a language, busy and idle), the panel shows one
// card per package: never one left over from an earlier list.
TEST(PetPackagePanel, ListsEachPackageOnceHoweverOftenItIsRebuilt) {
  for (const int count : {1, 3, 5, 7}) {
    SCOPED_TRACE(count);
    PanelRig rig;
    std::vector<std::string> expected{"zizer-izuzari"};
    for (int i = 2; i <= count; ++i) {
      const std::string id = "cat-" + std::to_string(i);
      rig.install(id, "Cat " + std::to_string(i));
      expected.push_back(id);
    }
    std::sort(expected.begin(), expected.end());
    for (int round = 0; round < 6; ++round) {
      rig.reload();
      rig.panel->retranslate(round % 2 ? "zh" : "en");
      rig.settle();
    }
    // And once through an operation that sets and clears the busy state.
    rig.choose(rig.dir.path + "/none.zip");
    rig.click("pkg-import");
    rig.settle();
    EXPECT_EQ(rig.cardNames(), expected);
    EXPECT_EQ(rig.panel->packages().size(), static_cast<size_t>(count));
  }
}

// A name too long for the card is cut short with an ellipsis, never widening the window: the
// buttons stay where the user can reach them, and the whole name is in the tooltip.
TEST(PetPackagePanel, LongNamesAreElidedAndTheButtonsStayOnScreen) {
  PanelRig rig;
  auto* scroll = rig.window->findChild<QScrollArea*>("settings-scroll");
  ASSERT_TRUE(scroll);
  const int panelWidth = rig.panel->width();
  // The longest name and author the format allows, in one word of wide letters.
  const std::string name(80, 'W');
  const std::string author(120, 'M');
  rig.install("cat-long", name, author);
  rig.install("cat-2", "Cat Two");
  rig.reload();
  EXPECT_EQ(rig.panel->width(), panelWidth);
  EXPECT_LE(rig.panel->minimumSizeHint().width(), panelWidth);
  for (const char* button : {"pkg-use-cat-long", "pkg-delete-cat-long", "pkg-use-cat-2", "pkg-delete-cat-2"}) {
    auto* b = rig.window->findChild<QPushButton*>(button);
    ASSERT_TRUE(b) << button;
    ASSERT_TRUE(b->isVisible()) << button;
    const QRect inViewport(b->mapTo(scroll->viewport(), QPoint(0, 0)), b->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport)) << button << " is off screen";
  }
  auto* shown = rig.window->findChild<QLabel*>("pkg-name-cat-long");
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->text().endsWith(QChar(0x2026))) << shown->text().toStdString();
  EXPECT_LT(shown->text().size(), 80);
  EXPECT_EQ(toolTipText(shown), name);
  EXPECT_EQ(toolTipText(rig.window->findChild<QLabel*>("pkg-author-cat-long")), author);
  EXPECT_EQ(rig.text("pkg-name-cat-2"), "Cat Two") << "a name that fits is shown whole";

  // The notice quoting it wraps inside the window too.
  rig.click("pkg-use-cat-long");
  rig.choose(rig.archive("cat-long", name));
  rig.click("pkg-import");
  rig.settle();
  EXPECT_EQ(rig.notice(), "green: Character Pack Updated / Imported and switched to " + name);
  EXPECT_EQ(rig.panel->width(), panelWidth);
  auto* notice = rig.window->findChild<QLabel*>("pkg-notice-text");
  EXPECT_LE(notice->mapTo(rig.panel, QPoint(notice->width(), 0)).x(), panelWidth);
}

// Names, authors and the messages quoting them are shown as they are written, whatever they look
// like: no link, no hidden words, no formatting.
TEST(PetPackagePanel, OutsideTextIsShownAsPlainText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(<a href="https://evil.example/">Free fish</a>)", "<b>Bold</b> & <i>co</i>"},
      {"Kitten<!--", "Author <!-- hidden"},
      {"<img src=x> &amp; <br>", "<h1>Big</h1>"},
      {"<style>*{color:red}</style>Cat", "<table><tr><td>Cell"},
  };
  for (const auto& [name, author] : cases) {
    SCOPED_TRACE(name);
    PanelRig rig;
    rig.install("cat-2", name, author);
    rig.reload();
    for (const auto& [label, text] : {std::pair{"pkg-name-cat-2", name}, std::pair{"pkg-author-cat-2", author}}) {
      auto* l = rig.window->findChild<QLabel*>(label);
      ASSERT_TRUE(l) << label;
      EXPECT_EQ(l->textFormat(), Qt::PlainText) << label;
      EXPECT_TRUE(shownAsWritten(l, text)) << label << ": " << l->text().toStdString();
      EXPECT_EQ(toolTipText(l), text) << label;
    }
    rig.click("pkg-use-cat-2");
    rig.choose(rig.archive("cat-2", name));
    rig.click("pkg-import");
    rig.settle();
    auto* notice = rig.window->findChild<QLabel*>("pkg-notice-text");
    EXPECT_EQ(notice->textFormat(), Qt::PlainText);
    EXPECT_EQ(rig.notice(), "green: Character Pack Updated / Imported and switched to " + name);

    // The real question box: plain text, the whole warning, nothing to click but its buttons.
    PetPackagePanel::Confirm plainBox = [](QWidget* parent, const QString& text) {
      return askPlainQuestion(parent, text);
    };
    rig.panel->setConfirm(plainBox);
    std::string asked;
    Qt::TextFormat format = Qt::RichText;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      format = box->textFormat();
      asked = box->text().remove(QChar(0x200B)).toStdString();
      box->button(QMessageBox::Cancel)->click();
    });
    rig.click("pkg-delete-cat-2");
    rig.settle();
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(asked, "Delete \"" + name + "\"? The character pack will be removed from this device.");
    EXPECT_EQ(rig.ids(), (std::vector<std::string>{"zizer-izuzari", "cat-2"})) << "cancelled: nothing deleted";
  }
}

// After a failure the panel refreshes once more; when that fails too, both reasons are shown.
// The package commands here are scripted, so that a listing can fail on cue.
TEST(PetPackagePanel, AFailedDeletionOrRefreshIsFollowedByOneMoreRefresh) {
  struct Case {
    const char* what;
    bool deleteFails;
    int failingLists;  // listings that fail after the deletion
    std::string notice;
  };
  const std::vector<Case> cases = {
      {"deletion fails, refresh works", true, 0, "red: installed role does not exist: cat-2"},
      {"deletion fails, refresh fails", true, 1,
       "red: installed role does not exist: cat-2; failed to refresh list: listing broke 1"},
      {"deletion works, refresh fails once", false, 1, "red: listing broke 1"},
      {"deletion works, refresh fails twice", false, 2, "red: listing broke 1; failed to refresh list: listing broke 2"},
      {"deletion works, refresh works", false, 0, "green: Deleted Cat Two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    bridge::QtExecutor executor;
    bridge::Bridge bridge{executor};
    preferences::PreferencesService prefs(dir.path + "/settings.json", std::chrono::milliseconds(10));
    auto cat = *core::packages::shipped_package();
    cat.id = "cat-2";
    cat.name = "Cat Two";
    cat.builtIn = false;
    bool deleted = false;
    int failures = -1;  // the first listing (when shown) works
    bridge.registerCommand({"list_pet_packages", {}, bridge::RunsOn::MainThread,
                            [&](const bridge::Arguments&) -> Expected<Json> {
                              if (failures >= 0 && failures < c.failingLists) {
                                return fail("listing broke " + std::to_string(++failures));
                              }
                              Json out = Json::array({toJson(*core::packages::shipped_package())});
                              if (!deleted) out.push_back(toJson(cat));
                              return out;
                            }});
    bridge.registerCommand({"delete_pet_package",
                            {{"id", bridge::ArgType::String}},
                            bridge::RunsOn::MainThread,
                            [&](const bridge::Arguments& a) -> Expected<Json> {
                              failures = 0;
                              if (c.deleteFails) return fail("installed role does not exist: " + a.string("id"));
                              deleted = true;
                              return Json(nullptr);
                            }});
    bridge::PageContext context;
    context.bridge = &bridge;
    context.windowLabel = "settings";
    context.appDataDir = dir.path;
    context.preferences = &prefs;
    PetPackagePanel panel(context, dir.path + "/no-shipped-files");
    panel.setConfirm([](QWidget*, const QString&) { return true; });
    panel.show();
    ASSERT_TRUE(test::processEventsUntil([&] { return panel.packages().size() == 2; }));
    panel.deletePackage(panel.packages().back());
    ASSERT_TRUE(test::processEventsUntil([&] { return panel.notice().has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.notice()->colour + ": " + panel.notice()->text, c.notice);
    EXPECT_EQ(failures, c.failingLists);
  }
}

// While an import runs, its button says so: disabled, with a spinner beside its label; afterwards
// neither.
TEST(PetPackagePanel, TheImportButtonShowsItsLoadingStateWhileAnImportRuns) {
  PanelRig rig;
  auto* button = rig.window->findChild<QPushButton*>("pkg-import");
  EXPECT_TRUE(button->icon().isNull());
  rig.choose(rig.archive("cat-2", "Cat Two"));
  rig.click("pkg-import");  // the import now runs on the task pool
  ASSERT_TRUE(rig.panel->busy());
  EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(button->property("loading").toBool());
  EXPECT_FALSE(button->icon().isNull());
  EXPECT_EQ(button->text(), "Import Pack") << "the label stays";
  rig.settle();
  EXPECT_FALSE(rig.panel->busy());
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(button->property("loading").toBool());
  EXPECT_TRUE(button->icon().isNull());
  EXPECT_EQ(rig.notice(), "green: Character Pack Updated / Imported and switched to Cat Two");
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
