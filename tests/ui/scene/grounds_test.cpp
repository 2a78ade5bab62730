// Walking on windows, with exact time and a stand-in core: the grounds the pet can use, walking
// along a window's top and turning or climbing at its ends, falling when the ground goes away, and
// the drop onto a window. With the setting off nothing of this happens.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/ui/scene/scene_rig.h"
#include "ui/pet/scene/grounds.h"

namespace tibbly::ui::scene {
namespace {

using testing::SceneRig;
using Segments = std::vector<GroundSegment>;

// The rig's pet: a 176 px window at (1064, 544) on a 1280 × 800 monitor; its feet are 168 px below
// the window's top, its body 135 px wide with its centre 88 px right of the window's left.
constexpr double kFeet = 168;
constexpr double kFloorWindowY = 800 - 176;

TEST(Grounds, UsableOnesAreClippedWideEnoughAndBetweenTheMonitorsTopAndBottom) {
  const GroundMonitor monitor{0, 1280, 792, 168};
  struct Case {
    const char* name;
    GroundSegment top;
    std::optional<GroundSegment> usable;
  } cases[] = {
      {"inside the monitor", {100, 500, 400}, GroundSegment{100, 500, 400}},
      {"hanging over the right edge is clipped", {1000, 1500, 400}, GroundSegment{1000, 1280, 400}},
      {"hanging over the left edge is clipped", {-300, 200, 400}, GroundSegment{0, 200, 400}},
      {"as wide as the body", {100, 235, 400}, GroundSegment{100, 235, 400}},
      {"narrower than the body", {100, 234, 400}, std::nullopt},
      {"wide, but mostly off the monitor", {-500, 100, 400}, std::nullopt},
      {"too high: the window would leave the monitor", {100, 500, 167}, std::nullopt},
      {"at the monitor's top", {100, 500, 168}, GroundSegment{100, 500, 168}},
      {"at the floor", {100, 500, 791}, std::nullopt},
      {"two pixels above the floor: the floor itself", {100, 500, 790}, std::nullopt},
      {"just higher: a ground of its own", {100, 500, 789.9}, GroundSegment{100, 500, 789.9}},
      {"below the floor", {100, 500, 900}, std::nullopt},
  };
  for (const Case& c : cases) {
    const Segments got = usableGrounds({c.top}, monitor, 135);
    ASSERT_FALSE(got.empty()) << c.name;
    EXPECT_EQ(got.back(), (GroundSegment{0, 1280, 792})) << c.name << ": the floor comes last";
    if (c.usable) {
      ASSERT_EQ(got.size(), 2u) << c.name;
      EXPECT_EQ(got.front(), *c.usable) << c.name;
    } else {
      EXPECT_EQ(got.size(), 1u) << c.name;
    }
  }
}

TEST(Grounds, TheHighestGroundBelowTheFeetHoldingTheCentre) {
  const Segments grounds{{100, 400, 500}, {300, 900, 300}, {0, 1280, 792}};
  struct Case {
    const char* name;
    double centreX, feetY;
    double below;                  // y of groundBelow
    std::optional<double> beneath;  // y of groundBeneathFeet
  } cases[] = {
      {"above both: the higher one", 350, 100, 300, std::nullopt},
      {"standing on the higher one", 350, 300, 300, 300},
      {"a pixel off still stands", 350, 301.5, 300, 300},
      {"just under the higher one: the lower one", 350, 303, 500, std::nullopt},
      {"beside both: the floor", 1000, 100, 792, std::nullopt},
      {"on an end exactly", 900, 300, 300, 300},
      {"on the other end exactly", 300, 300, 300, 300},
      {"two pixels off still stands", 350, 302, 300, 300},
      {"below everything: the floor", 350, 900, 792, std::nullopt},
  };
  for (const Case& c : cases) {
    const GroundBody body{c.centreX, 135, c.feetY};
    EXPECT_EQ(groundBelow(grounds, body)->y, c.below) << c.name;
    const auto on = groundBeneathFeet(grounds, body);
    EXPECT_EQ(on ? std::optional<double>(on->y) : std::nullopt, c.beneath) << c.name;
  }
  // Landing on an end moves the body onto the ground, and no further.
  EXPECT_EQ(landingWindowX(50, {20, 155}, {100, 400, 500}), 80);
  EXPECT_EQ(landingWindowX(300, {20, 155}, {100, 400, 500}), 245);
  EXPECT_EQ(landingWindowX(150, {20, 155}, {100, 400, 500}), 150);
  EXPECT_EQ(landingWindowX(50, {20, 155}, {100, 235, 500}), 80) << "a ground just as wide as the body";
  // A fall takes at least its animation and is quicker at its start.
  EXPECT_EQ(fallDurationMs(0, 10, 350, 1), 350);
  EXPECT_GT(fallDurationMs(0, 600, 350, 1), 700);
  EXPECT_LT(fallWindowY(0, 100, 100, 200), 50);
  EXPECT_EQ(fallWindowY(0, 100, 250, 200), 100);
}

TEST(Grounds, ReadFromTheCoresMessageSkippingWhatIsNotASegment) {
  const std::vector<std::pair<const char*, Segments>> cases = {
      {R"({"grounds":[{"left":1,"right":300,"y":40},{"left":5.5,"right":9,"y":-3}]})", {{1, 300, 40}, {5.5, 9, -3}}},
      {R"({"grounds":[]})", {}},
      {R"(null)", {}},
      {R"([1,2])", {}},
      {R"({"grounds":"many"})", {}},
      {R"({"grounds":[{"left":"1","right":300,"y":40},{"left":1,"y":40},7,null,{"left":1,"right":300,"y":40}]})",
       {{1, 300, 40}}},
      {R"({"grounds":[{"left":300,"right":1,"y":40},{"left":1,"right":1,"y":40}]})", {}},
      {R"({"grounds":[{"left":1e400,"right":2,"y":3}]})", {}},
  };
  for (const auto& [text, expected] : cases) {
    const Json payload = Json::parse(text, nullptr, false);
    EXPECT_EQ(groundsFromJson(payload), expected) << text;
  }
}

// A rig whose pet already stands on the given window tops.
void standOn(SceneRig& rig, const Segments& tops) {
  rig.ports.setGrounds(tops);
  rig.ports.settle();
  ASSERT_FALSE(rig.scene->fallingToGround());
}

std::vector<int> sentXs(const SceneRig& rig) {
  std::vector<int> xs;
  for (const auto& i : rig.ports.named("move_pet_window")) xs.push_back(i.args.at("x").get<int>());
  return xs;
}

TEST(WalkOnWindows, AWalkTurnsAtTheEndsOfTheWindowItWalksOn) {
  SceneRig rig;
  standOn(rig, {{900, 1250, 544 + kFeet}});
  rig.ports.randoms = {0.01, 0.9};  // a walk, to the right
  rig.run(10'000);
  ASSERT_EQ(rig.state(), "walk");
  rig.run(7'000);
  const std::vector<int> xs = sentXs(rig);
  ASSERT_FALSE(xs.empty());
  // The body stays on the window's top: right end 1250 - 155.5, left end 900 - 20.5.
  EXPECT_EQ(*std::max_element(xs.begin(), xs.end()), 1095);
  EXPECT_EQ(*std::min_element(xs.begin(), xs.end()), 880);
  EXPECT_EQ(rig.ports.window.y, 544);  // never left the top
  EXPECT_TRUE(rig.ports.named("set_pet_window_position").empty());
}

TEST(WalkOnWindows, AWalkMayClimbAtTheEndOfTheWindow) {
  SceneRig rig;
  standOn(rig, {{900, 1250, 544 + kFeet}});
  rig.ports.randoms = {0.01, 0.9, 0.1};  // a walk to the right, then a climb at the edge
  rig.run(10'000);
  ASSERT_EQ(rig.state(), "walk");
  rig.run(2'000);
  EXPECT_EQ(rig.state(), "climb");
  EXPECT_EQ(sentXs(rig).back(), 1064 + 30);  // stopped short of the window's end, not the monitor's
}

TEST(WalkOnWindows, WithoutTheSettingTheWalkGoesToTheMonitorsEdge) {
  SceneRig rig;
  rig.ports.setGrounds(std::nullopt);
  rig.ports.randoms = {0.01, 0.9};
  rig.run(17'000);
  const std::vector<int> xs = sentXs(rig);
  ASSERT_FALSE(xs.empty());
  EXPECT_EQ(*std::max_element(xs.begin(), xs.end()), 1125);  // 1280 - 155.5
  EXPECT_TRUE(rig.ports.named("set_pet_window_position").empty());
}

// What the window the pet stands on does, as the watcher reports it, and where the pet ends up.
struct GroundChange {
  const char* name;
  Segments after;
  std::optional<double> landsAtWindowY;  // none: it stays where it stands
};

std::vector<GroundChange> groundChanges() {
  const double top = 544 + kFeet;  // 712
  return {
      {"the window closes or is minimised: its top is gone", {}, kFloorWindowY},
      {"the window moves down 60 px", {{900, 1250, top + 60}}, 544 + 60},
      {"the window moves up 100 px", {{900, 1250, top - 100}}, kFloorWindowY},
      {"the window moves aside", {{100, 500, top}}, kFloorWindowY},
      {"moved away over another window", {{100, 500, top}, {1000, 1280, 760}}, 760 - kFeet},
      {"a higher window covers the top under the pet", {{900, 1100, top}, {1200, 1250, top}}, kFloorWindowY},
      {"a higher window covers the top elsewhere", {{900, 1000, top}, {1040, 1250, top}}, std::nullopt},
      {"the window shrinks narrower than the pet", {{1100, 1200, top}}, kFloorWindowY},
      {"the window grows", {{0, 1280, top}}, std::nullopt},
  };
}

void expectLanded(SceneRig& rig, const GroundChange& c, int fromStates) {
  const std::vector<std::string> after(rig.ports.states.begin() + fromStates, rig.ports.states.end());
  if (!c.landsAtWindowY) {
    EXPECT_EQ(std::count(after.begin(), after.end(), "fall"), 0) << c.name;
    EXPECT_EQ(rig.ports.window.y, 544) << c.name;
    return;
  }
  const auto fall = std::find(after.begin(), after.end(), "fall");
  ASSERT_NE(fall, after.end()) << c.name;
  ASSERT_NE(fall + 1, after.end()) << c.name;
  EXPECT_EQ(*(fall + 1), "land") << c.name;
  EXPECT_EQ(std::count(after.begin(), after.end(), "jump"), 0) << c.name << ": only a drop may end in a jump";
  EXPECT_EQ(rig.state(), "idle") << c.name;
  EXPECT_EQ(rig.ports.window.y, *c.landsAtWindowY) << c.name;
  ASSERT_TRUE(rig.ports.stored) << c.name;
  EXPECT_EQ(rig.ports.stored->y, *c.landsAtWindowY) << c.name << ": remembered where it stands";
  EXPECT_EQ(rig.ports.stored->x, rig.ports.window.x) << c.name;
  EXPECT_FALSE(rig.scene->fallingToGround()) << c.name;
  EXPECT_TRUE(rig.scene->automaticBehaviorArmed()) << c.name;
}

TEST(WalkOnWindows, TheGroundGoesAwayUnderARestingPet) {
  for (const GroundChange& c : groundChanges()) {
    SceneRig rig;
    standOn(rig, {{900, 1250, 544 + kFeet}});
    rig.run(1000);
    const int before = static_cast<int>(rig.ports.states.size());
    rig.ports.setGrounds(c.after);
    rig.run(1500);
    expectLanded(rig, c, before);
    EXPECT_EQ(rig.ports.window.x, 1064) << c.name;
  }
}

TEST(WalkOnWindows, AFallRetargetsWhenTheGroundItFallsToGoesAway) {
  SceneRig rig;
  standOn(rig, {{900, 1250, 544 + kFeet}});
  rig.run(1000);
  rig.ports.setGrounds(Segments{{900, 1250, 544 + kFeet + 60}});  // the window moves down 60 px
  rig.run(100);
  ASSERT_TRUE(rig.scene->fallingToGround());
  rig.ports.setGrounds(Segments{});  // and closes before the pet lands on it
  rig.run(1500);
  EXPECT_FALSE(rig.scene->fallingToGround());
  EXPECT_EQ(rig.ports.window.y, kFloorWindowY) << "down to the monitor's bottom, not onto the window's old place";
  EXPECT_EQ(rig.state(), "idle");
}

TEST(WalkOnWindows, TheGroundGoesAwayUnderAWalkingPet) {
  for (const GroundChange& c : groundChanges()) {
    SceneRig rig;
    standOn(rig, {{900, 1250, 544 + kFeet}});
    rig.ports.randoms = {0.01, 0.9};  // a walk, to the right
    rig.run(10'000);
    ASSERT_EQ(rig.state(), "walk") << c.name;
    rig.run(300);
    const int before = static_cast<int>(rig.ports.states.size());
    rig.ports.setGrounds(c.after);
    rig.ports.settle();
    if (!c.landsAtWindowY) {
      EXPECT_EQ(rig.state(), "walk") << c.name << ": walks on";
      continue;
    }
    EXPECT_EQ(rig.state(), "fall") << c.name;
    EXPECT_EQ(rig.scene->movementTimer(), 0) << c.name << ": the walk ended";
    const int walkedTo = sentXs(rig).back();
    rig.run(1500);
    expectLanded(rig, c, before);
    EXPECT_NEAR(rig.ports.window.x, walkedTo, 1) << c.name << ": falls straight down";
  }
}

// Drags the pet and lets go with the window at (x, y).
void dragAndDrop(SceneRig& rig, int x, int y) {
  const double bx = 8 + 256 * 0.3125, by = 13 + 260 * 0.3125;  // the body
  ASSERT_TRUE(rig.scene->onCanvasMouseDown(bx, by, 0));
  rig.scene->onDocumentMouseMove(bx + 30, by);
  ASSERT_EQ(rig.state(), "drag");
  rig.ports.window.x = x;  // the window manager moved it
  rig.ports.window.y = y;
  rig.ports.randoms = {0.9};  // no jump after landing
  rig.deviceEvent("mouseRelease", "Left");
  EXPECT_EQ(rig.state(), "fall");
}

TEST(WalkOnWindows, ADropFallsToTheHighestGroundUnderTheDropPoint) {
  const Segments tops{{300, 700, 500}, {0, 1280, 700}};
  struct Case {
    const char* name;
    int dropX, dropY;
    int landX, landY;
  } cases[] = {
      {"above a window's top", 400, 100, 400, 500 - 168},
      {"on it already", 400, 332, 400, 332},
      {"just below it: the next window", 400, 340, 400, 700 - 168},
      {"over its end: shifted onto it", 580, 100, 700 - 156, 500 - 168},
      {"beside every window: the monitor's bottom", 1100, 100, 1100, 700 - 168},
  };
  for (const Case& c : cases) {
    SceneRig rig;
    rig.ports.setGrounds(tops);
    rig.run(2000);  // the pet, low on the monitor, stands on the lower window's top by now
    dragAndDrop(rig, c.dropX, c.dropY);
    rig.run(2000);
    EXPECT_EQ(rig.state(), "idle") << c.name;
    EXPECT_NEAR(rig.ports.window.x, c.landX, 1) << c.name;
    EXPECT_EQ(rig.ports.window.y, c.landY) << c.name;
    ASSERT_TRUE(rig.ports.stored) << c.name;
    EXPECT_EQ(rig.ports.stored->y, c.landY) << c.name << ": remembered where it stands";
  }
}

TEST(WalkOnWindows, ALandingAfterADropEndsInAJumpBelowOneHalf) {
  struct Case {
    double random;
    int jumps;
  } cases[] = {{0.49, 1}, {0.5, 0}};
  for (const Case& c : cases) {
    SceneRig rig;
    rig.ports.setGrounds(Segments{{300, 700, 500}});
    rig.run(2000);
    dragAndDrop(rig, 400, 100);
    rig.ports.randoms = {c.random};
    rig.run(2000);
    EXPECT_EQ(rig.ports.window.y, 500 - 168) << c.random;
    EXPECT_EQ(std::count(rig.ports.states.begin(), rig.ports.states.end(), "jump"), c.jumps) << c.random;
  }
}

TEST(WalkOnWindows, DropOnTheMonitorsBottomWhenNoWindowIsUnder) {
  SceneRig rig;
  rig.ports.setGrounds(Segments{});
  rig.run(2000);
  EXPECT_EQ(rig.ports.window.y, kFloorWindowY);  // switching on dropped it from mid-air
  dragAndDrop(rig, 200, 50);
  rig.run(300);
  EXPECT_EQ(rig.state(), "fall");
  EXPECT_GT(rig.ports.window.y, 50);  // on its way down
  EXPECT_LT(rig.ports.window.y, kFloorWindowY);
  rig.run(2000);
  EXPECT_EQ(rig.ports.window.y, kFloorWindowY);
  EXPECT_EQ(rig.ports.window.x, 200);
}

TEST(WalkOnWindows, SwitchedOffTheDropStaysWhereItWasLetGo) {
  SceneRig rig;
  rig.ports.setGrounds(Segments{{0, 1280, 500}});
  rig.run(2000);
  rig.ports.setGrounds(std::nullopt);  // the user switched it off
  const size_t moves = rig.ports.named("set_pet_window_position").size();
  dragAndDrop(rig, 400, 100);
  EXPECT_EQ(rig.ports.stored->y, 100);  // remembered at once, as always
  rig.run(2000);
  EXPECT_EQ(rig.state(), "idle");
  EXPECT_EQ(rig.ports.window.y, 100);
  EXPECT_EQ(rig.ports.named("set_pet_window_position").size(), moves);
  EXPECT_FALSE(rig.scene->walksOnWindows());
}

TEST(WalkOnWindows, ChasingAndDraggingKeepTheWindowWhereTheyPutIt) {
  SceneRig rig;
  standOn(rig, {{900, 1250, 544 + kFeet}});
  rig.scene->enterTeaseMode();
  rig.ports.setGrounds(Segments{});  // the window closes during the chase
  rig.ports.settle();
  EXPECT_FALSE(rig.scene->fallingToGround());
  rig.scene->exitTeaseMode();  // the chase ends in mid-air: down it goes
  rig.run(1500);
  EXPECT_EQ(rig.ports.window.y, kFloorWindowY);
  EXPECT_EQ(rig.state(), "idle");
}

TEST(WalkOnWindows, CaughtInMidAirTheDragTakesOver) {
  SceneRig rig;
  rig.ports.setGrounds(Segments{});
  rig.ports.settle();
  ASSERT_TRUE(rig.scene->fallingToGround());
  rig.run(40);
  const double bx = 8 + 256 * 0.3125, by = 13 + 260 * 0.3125;
  // fall is zoneless but the body still hits: the press starts a drag.
  rig.ports.alpha = [](const std::string&, int, int) { return 255; };
  ASSERT_TRUE(rig.scene->onCanvasMouseDown(bx, by, 0));
  rig.scene->onDocumentMouseMove(bx + 30, by);
  ASSERT_EQ(rig.state(), "drag");
  const size_t moves = rig.ports.named("set_pet_window_position").size();
  rig.run(1000);
  EXPECT_FALSE(rig.scene->fallingToGround());
  EXPECT_EQ(rig.ports.named("set_pet_window_position").size(), moves);  // the fall no longer moves it
  EXPECT_EQ(rig.state(), "drag");
}

}  // namespace
}  // namespace tibbly::ui::scene
