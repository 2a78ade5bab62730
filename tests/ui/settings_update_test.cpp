// The update section's states, driven by a scripted updater.
#include <gtest/gtest.h>

#include <QLabel>

#include "tests/ui/settings_rig.h"

namespace tibbly::ui {
namespace {

using test::SettingsRig;

UpdateDescriptor offer(const std::string& version, std::optional<std::string> body) {
  return UpdateDescriptor{version, "0.1.1", std::nullopt, std::move(body), Json(1), "self"};
}

struct UpdateRig : SettingsRig {
  UpdateSection* section = nullptr;
  UpdateRig() : SettingsRig(R"({"onboardingSeen":true,"languagePreference":"en"})") {
    mount();
    section = window->updateSection();
  }
  void answer(Expected<std::optional<UpdateDescriptor>> r) {
    ASSERT_FALSE(updater->checks.empty());
    auto done = updater->checks.front();
    updater->checks.erase(updater->checks.begin());
    done(std::move(r));
  }
  std::vector<std::string> visibleButtons() {
    std::vector<std::string> out;
    for (const char* b : {"update-check", "update-install", "update-later", "update-relaunch"}) {
      if (shown(b)) out.push_back(text(b).toStdString());
    }
    return out;
  }
};

TEST(UpdateSection, CheckOutcomes) {
  struct Case {
    const char* name;
    Expected<std::optional<UpdateDescriptor>> answer;
    std::string text;
    std::string notes;
    std::vector<std::string> buttons;
  };
  const Case cases[] = {
      {"available with notes", std::optional(offer("1.2.0", "Faster naps.")), "New version 1.2.0 available",
       "Faster naps.", {"Install Now", "Later"}},
      {"available, empty notes", std::optional(offer("1.2.0", "")), "New version 1.2.0 available", "",
       {"Install Now", "Later"}},
      {"up to date", std::optional<UpdateDescriptor>(), "You're up to date", "", {"Check for Updates"}},
      {"failed", Error{"unable to fetch the release description: 404"}, "Check failed. Try again later.", "",
       {"Check for Updates"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateRig rig;
    EXPECT_EQ(rig.visibleButtons(), std::vector<std::string>{"Check for Updates"});
    rig.click("update-check");
    EXPECT_EQ(rig.text("update-text"), "Checking...");
    EXPECT_TRUE(rig.visibleButtons().empty());
    rig.answer(c.answer);
    EXPECT_EQ(rig.text("update-text").toStdString(), c.text);
    EXPECT_EQ(rig.shown("update-notes"), !c.notes.empty());
    if (!c.notes.empty()) {
      EXPECT_EQ(rig.text("update-notes").toStdString(), c.notes);
    }
    EXPECT_EQ(rig.visibleButtons(), c.buttons);
    // Every way back leads to idle; a new check starts only from there.
    rig.click(c.buttons.size() == 2 ? "update-later" : "update-check");
    EXPECT_EQ(rig.section->kind(), UpdateSection::Kind::Idle);
    EXPECT_TRUE(rig.updater->checks.empty());
  }
}

// Who installs the offered version decides what the section offers; server texts stay plain text.
TEST(UpdateSection, WhoInstallsTheUpdate) {
  struct Case {
    const char* install;
    std::string note;  // empty: none shown
    std::vector<std::string> buttons;
  };
  const Case cases[] = {
      {"self", "", {"Install Now", "Later"}},
      {"system", "Your system's package manager updates this copy of Tibbly.", {"Later"}},
      {"none", "This copy of Tibbly cannot update itself. Get the new version from the website.", {"Later"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.install);
    UpdateRig rig;
    rig.click("update-check");
    UpdateDescriptor d = offer("<b>2.0.0</b>", "<i>Faster</i> naps.");
    d.install = c.install;
    rig.answer(std::optional(d));
    EXPECT_EQ(rig.text("update-text"), "New version <b>2.0.0</b> available");
    for (const char* label : {"update-text", "update-notes", "update-install-note"}) {
      EXPECT_EQ(rig.window->findChild<QLabel*>(label)->textFormat(), Qt::PlainText) << label;
    }
    EXPECT_EQ(rig.shown("update-install-note"), !c.note.empty());
    if (!c.note.empty()) {
      EXPECT_EQ(rig.text("update-install-note").toStdString(), c.note);
    }
    EXPECT_EQ(rig.visibleButtons(), c.buttons);
    rig.section->install();  // not even a stray call installs what this copy may not
    EXPECT_EQ(rig.updater->installs, c.install == std::string("self") ? 1 : 0);
  }
}

TEST(UpdateSection, DownloadPercentagesThenDone) {
  struct Case {
    const char* name;
    std::optional<uint64_t> size;
    std::vector<uint64_t> pieces;
    std::vector<int> percents;
  };
  const Case cases[] = {
      {"four equal pieces", 4000, {1000, 1000, 1000, 1000}, {25, 50, 75, 100}},
      {"no size from the server", std::nullopt, {700, 300}, {0, 0}},
      {"rounded to whole numbers", 3, {1, 1, 1}, {33, 67, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateRig rig;
    rig.click("update-check");
    rig.answer(std::optional(offer("1.2.0", "notes")));
    rig.click("update-install");
    rig.section->install();  // a second press before the first progress
    ASSERT_EQ(rig.updater->installs, 1);
    rig.updater->progress({UpdateProgressEvent::Kind::Started, c.size, 0});
    std::vector<int> seen;
    for (uint64_t piece : c.pieces) {
      rig.updater->progress({UpdateProgressEvent::Kind::Progress, std::nullopt, piece});
      EXPECT_EQ(rig.text("update-text").toStdString(),
                "Downloading " + std::to_string(rig.section->percent()) + "%...");
      seen.push_back(rig.section->percent());
    }
    rig.updater->progress({UpdateProgressEvent::Kind::Finished, std::nullopt, 0});
    EXPECT_EQ(seen, c.percents);
    rig.updater->installDone({});
    EXPECT_EQ(rig.text("update-text"), "Installed. Restart to apply.");
    EXPECT_EQ(rig.visibleButtons(), std::vector<std::string>{"Restart Now"});
    rig.click("update-relaunch");
    rig.settle();
    EXPECT_EQ(rig.log.back(), "restart_app");
  }
}

TEST(UpdateSection, FailedInstallAndTheMenuTrigger) {
  UpdateRig rig;
  rig.click("update-check");
  rig.answer(std::optional(offer("1.2.0", std::nullopt)));
  rig.click("update-install");
  rig.updater->installDone(Error{"signature does not match the public key"});
  EXPECT_EQ(rig.section->kind(), UpdateSection::Kind::Error);
  EXPECT_EQ(rig.text("update-text"), "Check failed. Try again later.");

  // The menu's item checks from any state, "done" included; the later of two checks wins.
  rig.bridge.events().broadcast("trigger-check-update", nullptr);
  rig.settle();
  EXPECT_EQ(rig.section->kind(), UpdateSection::Kind::Checking);
  rig.bridge.events().broadcast("trigger-check-update", nullptr);
  rig.settle();
  ASSERT_EQ(rig.updater->checks.size(), 2u);
  rig.answer(std::optional(offer("1.3.0", std::nullopt)));
  rig.answer(std::optional<UpdateDescriptor>());
  EXPECT_EQ(rig.section->kind(), UpdateSection::Kind::UpToDate);
}

TEST(UpdateSection, PercentOfTheExpectedSize) {
  EXPECT_EQ(downloadPercent(0, 0), 0);
  EXPECT_EQ(downloadPercent(500, 0), 0);
  EXPECT_EQ(downloadPercent(1, 200), 1);   // 0.5 rounds up
  EXPECT_EQ(downloadPercent(1, 201), 0);
  EXPECT_EQ(downloadPercent(200, 200), 100);
}

}  // namespace
}  // namespace tibbly::ui
