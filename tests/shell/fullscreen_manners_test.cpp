// When the pet window steps aside for a full-screen window and when it comes back, with the user's
// own shows and hides winning.
#include "shell/platform/fullscreen.h"

#include <gtest/gtest.h>

#include <variant>

namespace tibbly::platform {
namespace {

using Situation = FullscreenManners::Situation;

// The pet lives on monitor 0.
Situation fullscreenHere(uint64_t id) { return {id, true, false, 0, 0}; }
Situation fullscreenThere(uint64_t id) { return {id, true, false, 1, 0}; }
Situation windowHere(uint64_t id) { return {id, false, false, 0, 0}; }
Situation nothingActive() { return {0, false, false, std::nullopt, 0}; }

struct Start {};
struct UserShows {};
struct UserHides {};
using Step = std::variant<Situation, Start, UserShows, UserHides>;

struct Row {
  Step step;
  bool shown;  // whether the pet should then be on screen
};

void play(const char* name, const std::vector<Row>& rows) {
  FullscreenManners m;
  bool started = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Step& step = rows[i].step;
    if (auto* s = std::get_if<Situation>(&step)) {
      m.observe(*s);
    } else if (std::holds_alternative<Start>(step)) {
      m.shownByUser(!started);
      started = true;
    } else if (std::holds_alternative<UserShows>(step)) {
      m.shownByUser(false);
    } else {
      m.hiddenByUser();
    }
    EXPECT_EQ(m.wantsPetShown(), rows[i].shown) << name << ", step " << i + 1;
  }
}

TEST(FullscreenManners, StepsAsideForAFullScreenWindowOnItsMonitor) {
  play("leaves full screen", {{Start{}, true}, {fullscreenHere(7), false}, {windowHere(7), true}});
  play("loses focus", {{Start{}, true}, {fullscreenHere(7), false}, {windowHere(8), true}});
  play("closes", {{Start{}, true}, {fullscreenHere(7), false}, {nothingActive(), true}});
  play("another full-screen window takes over", {{Start{}, true}, {fullscreenHere(7), false}, {fullscreenHere(9), false},
                                                {windowHere(9), true}});
  play("the pet is carried onto the covered monitor",
       {{Start{}, true}, {fullscreenThere(7), true}, {Situation{7, true, false, 1, 1}, false}});
}

TEST(FullscreenManners, WhatNeverCounts) {
  play("full screen on another monitor", {{Start{}, true}, {fullscreenThere(7), true}});
  play("a window that is not full screen", {{Start{}, true}, {windowHere(7), true}});
  play("one of the program's own windows", {{Start{}, true}, {Situation{7, true, true, 0, 0}, true}});
  play("a window on no known monitor", {{Start{}, true}, {Situation{7, true, false, std::nullopt, 0}, true}});
  play("the pet on no known monitor", {{Start{}, true}, {Situation{7, true, false, 0, std::nullopt}, true}});
}

TEST(FullscreenManners, TheUsersWordWins) {
  play("hidden while stepped aside: stays hidden afterwards",
       {{Start{}, true}, {fullscreenHere(7), false}, {UserHides{}, false}, {windowHere(7), false},
        {UserShows{}, true}});
  play("hidden before: a full-screen spell does not show it",
       {{Start{}, true}, {UserHides{}, false}, {fullscreenHere(7), false}, {nothingActive(), false}});
  play("shown while stepped aside: stays over that window until its full-screen spell ends",
       {{Start{}, true},
        {fullscreenHere(7), false},
        {UserShows{}, true},
        {fullscreenHere(7), true},
        {windowHere(7), true},
        {fullscreenHere(7), false}});
  play("shown while stepped aside, then focused (as showing it does): still kept over that window",
       {{Start{}, true},
        {fullscreenHere(7), false},
        {UserShows{}, true},
        {Situation{3, false, true, 0, 0}, true},
        {fullscreenHere(7), true}});
  play("the exception is for that window only",
       {{Start{}, true}, {fullscreenHere(7), false}, {UserShows{}, true}, {fullscreenHere(9), false}});
  play("shown from hidden while a full-screen window covers: shown",
       {{Start{}, true}, {UserHides{}, false}, {fullscreenHere(7), false}, {UserShows{}, true}});
  play("never shown: the manners never show it", {{fullscreenHere(7), false}, {nothingActive(), false}});
}

TEST(FullscreenManners, StartingUnderAFullScreenWindowIsNoRequestToCoverIt) {
  play("starts stepped aside", {{fullscreenHere(7), false}, {Start{}, false}, {nothingActive(), true}});
}

TEST(FullscreenManners, MonitorOfAPoint) {
  const std::vector<MonitorBounds> monitors{{0, 0, 1280, 800}, {1280, 0, 1920, 1080}};
  EXPECT_EQ(monitorHolding(monitors, 0, 0), 0u);
  EXPECT_EQ(monitorHolding(monitors, 1280, 799), 1u) << "left edges belong to the monitor";
  EXPECT_EQ(monitorHolding(monitors, 1279, 900), std::nullopt) << "below the first, left of the second";
  EXPECT_EQ(monitorHolding({}, 0, 0), std::nullopt);
}

}  // namespace
}  // namespace tibbly::platform
