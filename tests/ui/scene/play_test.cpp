// The context menu, tease mode and feeding, with exact time: the menu's place on the canvas, the
// chase with its pounce and swats, a target beyond the monitor's edge, and the feeding cooldown.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/scene/scene_rig.h"
#include "ui/pet/scene/tease.h"

namespace tibbly::ui::scene {
namespace {

using testing::SceneRig;

int count(const SceneRig& rig, const std::string& state) {
  return static_cast<int>(std::count(rig.ports.states.begin(), rig.ports.states.end(), state));
}

TEST(CursorOffset, TargetsAWindowCentredOnTheClampedCursor) {
  // Window 176 at (1064, 544) on a 1280 x 800 monitor: centre (1152, 632).
  const CursorOffset near = cursorOffset(1052, 632, 1, 1064, 544, 176, 176, 0, 0, 1280, 800);
  EXPECT_DOUBLE_EQ(near.dx, -100);
  EXPECT_DOUBLE_EQ(near.dist, 100);
  const CursorOffset beyond = cursorOffset(-500, 2000, 1, 1064, 544, 176, 176, 0, 0, 1280, 800);
  EXPECT_DOUBLE_EQ(beyond.dx, 88 - 1152.0);
  EXPECT_DOUBLE_EQ(beyond.dy, 800 - 88 - 632.0);
  EXPECT_DOUBLE_EQ(beyond.rawDx, -500 - 1152.0);
  // Logical cursor positions times the scale factor.
  EXPECT_DOUBLE_EQ(cursorOffset(500, 300, 2, 0, 0, 352, 352, 0, 0, 2560, 1600).dx, 1000 - 176.0);
}

TEST(Menu, StaysInsideTheCanvasWhereverTheRightClickFalls) {
  SceneRig rig;
  rig.ports.alpha = [](const std::string&, int, int) { return 255; };
  struct Case {
    double x, y, menuX, menuY;
  } cases[] = {{9, 14, 9, 14}, {167, 172, 58, 106}, {88, 50, 58, 50}, {30, 150, 30, 106}};
  for (const Case& c : cases) {
    ASSERT_TRUE(rig.scene->onCanvasContextMenu(c.x, c.y));
    const SceneView v = rig.scene->view();
    ASSERT_TRUE(v.menuOpen);
    EXPECT_EQ(v.menuX, c.menuX) << c.x << "," << c.y;
    EXPECT_EQ(v.menuY, c.menuY) << c.x << "," << c.y;
    EXPECT_EQ(v.menuLabels, (std::vector<std::string>{"[tease_mode]", "[feed]"}));
  }
  rig.scene->closeMenu();
  EXPECT_FALSE(rig.scene->onCanvasContextMenu(3, 3));  // empty canvas: the default is left alone
  EXPECT_FALSE(rig.scene->menuOpen());
}

TEST(Menu, OpeningStopsTheScheduleAndAPressOutsideClosesIt) {
  SceneRig rig;
  rig.ports.alpha = [](const std::string&, int, int) { return 255; };
  ASSERT_TRUE(rig.scene->onCanvasContextMenu(88, 100));
  EXPECT_FALSE(rig.scene->automaticBehaviorArmed());
  EXPECT_FALSE(rig.scene->sleepArmed());
  rig.scene->onCanvasMouseDown(10, 170, 0);  // outside the menu
  EXPECT_FALSE(rig.scene->menuOpen());
}

TEST(Menu, EachItemTakesThePressesInItsOwnRow) {
  // The menu at (20, 20), 116 x 68 with its edges: items 108 wide from 4 pixels in, rows of 30 from
  // 4 pixels down; left and top edges belong to an item, right and bottom edges do not. Inside the
  // menu but on no item, a press keeps it open; outside, it closes the menu and reaches the pet.
  struct Case {
    double dx, dy;
    const char* outcome;  // "tease", "feed", "open" or "closed"
  } cases[] = {{4, 19, "tease"},      {3.9, 19, "open"},     {111.9, 19, "tease"}, {112, 19, "open"},
               {10, 3.9, "open"},     {10, 4, "tease"},      {10, 33.9, "tease"},  {10, 34, "feed"},
               {10, 63.9, "feed"},    {10, 64, "open"},      {0, 19, "open"},      {116, 19, "open"},
               {10, 0, "open"},       {10, 68, "open"},      {-0.1, 19, "closed"}, {116.1, 19, "closed"},
               {10, -0.1, "closed"},  {10, 68.1, "closed"}};
  for (const Case& c : cases) {
    SceneRig rig;
    rig.ports.alpha = [](const std::string&, int, int) { return 255; };
    ASSERT_TRUE(rig.scene->onCanvasContextMenu(20, 20));
    ASSERT_EQ(rig.scene->view().menuX, 20);
    ASSERT_EQ(rig.scene->view().menuY, 20);
    EXPECT_TRUE(rig.scene->onCanvasMouseDown(20 + c.dx, 20 + c.dy, 0));
    const std::string outcome = c.outcome;
    const std::string where = std::to_string(c.dx) + "," + std::to_string(c.dy);
    EXPECT_EQ(rig.scene->menuOpen(), outcome == "open") << where;
    EXPECT_EQ(rig.scene->play().teaseMode, outcome == "tease") << where;
    EXPECT_EQ(rig.scene->play().isFeeding, outcome == "feed") << where;
    EXPECT_EQ(rig.scene->hasPendingGesture(), outcome == "closed") << where << ": only a press off the menu reaches the pet";
  }
}

TEST(Menu, ThePointerOverAnItemLightsTheMenuUntilItCloses) {
  SceneRig rig;
  rig.ports.alpha = [](const std::string&, int, int) { return 255; };
  ASSERT_TRUE(rig.scene->onCanvasContextMenu(20, 20));
  rig.scene->onCanvasMouseMove(20 + 3.9, 20 + 19);  // the margin left of the items
  EXPECT_FALSE(rig.scene->view().menuHovered);
  rig.scene->onCanvasMouseMove(20 + 4, 20 + 19);
  EXPECT_TRUE(rig.scene->view().menuHovered);
  rig.scene->onCanvasMouseMove(150, 150);  // off the menu: it stays lit
  EXPECT_TRUE(rig.scene->view().menuHovered);
  rig.scene->closeMenu();
  ASSERT_TRUE(rig.scene->onCanvasContextMenu(20, 20));
  EXPECT_FALSE(rig.scene->view().menuHovered);
}

// Opens the menu on the pet and presses one of its items.
void choose(SceneRig& rig, int item) {
  rig.ports.alpha = [](const std::string&, int, int) { return 255; };
  ASSERT_TRUE(rig.scene->onCanvasContextMenu(20, 20));
  ASSERT_TRUE(rig.scene->onCanvasMouseDown(20 + 10, 20 + 4 + 30 * item + 15, 0));
  EXPECT_FALSE(rig.scene->menuOpen());
  rig.ports.settle();
}

void cursor(SceneRig& rig, double x, double y) { rig.move(x, y); }

TEST(Tease, PounceWithItsLockThenChase) {
  SceneRig rig;
  choose(rig, 0);
  ASSERT_TRUE(rig.scene->play().teaseMode);
  // Keep the cursor 100 window pixels left of the window's centre.
  std::vector<double> pounceAt;
  for (int i = 0; i < 60; ++i) {
    const auto& w = rig.scene->windowMirror();
    cursor(rig, w.winX + 88 - 100, w.winY + 88);
    const size_t before = rig.ports.states.size();
    rig.run(50);
    for (size_t k = before; k < rig.ports.states.size(); ++k)
      if (rig.ports.states[k] == "pounce") pounceAt.push_back(rig.ports.scene);
  }
  ASSERT_GE(pounceAt.size(), 2u);
  EXPECT_GE(pounceAt[1] - pounceAt[0], 2600 - 50);
  EXPECT_LE(pounceAt[1] - pounceAt[0], 2600 + 50);
  EXPECT_EQ(rig.scene->walkDir(), -1);
}

// One tease frame at exactly scene time `t`; both clocks move together.
void frameAt(SceneRig& rig, double t) {
  rig.ports.wall += t - rig.ports.scene;
  rig.ports.scene = t;
  rig.scene->advance();
  rig.ports.settle();
}

// Tease mode entered at a known time, with the window at (1064, 544), centre (1152, 632).
double enterTease(SceneRig& rig) {
  choose(rig, 0);
  EXPECT_TRUE(rig.scene->play().teaseMode);
  return rig.ports.scene;
}

// The cursor `d` window pixels left of the window's centre.
void cursorLeftBy(SceneRig& rig, double d) {
  const auto& w = rig.scene->windowMirror();
  cursor(rig, w.winX + w.winW / 2 - d, w.winY + w.winH / 2);
}

TEST(Tease, WhatTheCursorsDistanceStarts) {
  // The cursor left of the window's centre, or straight above it: the pet then faces right.
  struct Case {
    double distance;
    const char* state;
    int facing;
  } cases[] = {{0, "swat", 1},         {0.001, "swat", -1}, {41.999, "swat", -1},
               {42, "pounce", -1},     {209.999, "pounce", -1}, {210, "run", -1}};
  for (const Case& c : cases) {
    SceneRig rig;
    const double t0 = enterTease(rig);
    cursorLeftBy(rig, c.distance);
    rig.ports.randoms = {0.9, 0};  // the gait draw: run
    frameAt(rig, t0 + 17);
    EXPECT_EQ(rig.state(), c.state) << c.distance;
    EXPECT_EQ(rig.scene->walkDir(), c.facing) << c.distance;
    EXPECT_EQ(rig.scene->spriteMirrored(), c.facing == 1) << c.distance;
  }
}

TEST(Tease, OnADisplayOfScaleTwoTheCursorIsInLogicalPixels) {
  // A 352-pixel window at (1064, 544) on a 2560 x 1600 monitor: its centre is (1240, 720). The
  // cursor at logical (520, 360) lies 200 window pixels to its left, within pouncing reach.
  SceneRig rig;
  rig.ports.window = WindowBounds{1064, 544, 352, 352, 0, 0, 2560, 1600, 2};
  const double t0 = enterTease(rig);
  ASSERT_EQ(rig.scene->windowMirror().deviceScaleFactor, 2);
  cursor(rig, 520, 360);
  frameAt(rig, t0 + 17);
  EXPECT_EQ(rig.state(), "pounce");
  EXPECT_EQ(rig.scene->walkDir(), -1);
}

TEST(Tease, ChaseSpeeds) {
  PreparedPetPackage noRun = testing::shippedPackage();
  noRun.manifest.states.erase("run");
  struct Case {
    const char* name;
    PreparedPetPackage package;
    double gaitRandom;
    const char* state;
    double pxPerSecond;
  } cases[] = {
      {"run", testing::shippedPackage(), 0.4, "run", 230},
      {"crawl", testing::shippedPackage(), 0.399, "crawl", 95},
      {"walk when the package has no run", noRun, 0.9, "walk", 230},
      {"no run ignores the crawl draw", noRun, 0.1, "walk", 230},
  };
  for (const Case& c : cases) {
    SceneRig rig(c.package);
    const double t0 = enterTease(rig);
    cursor(rig, -10'000, 632);  // far left, level with the window
    rig.ports.randoms = {c.gaitRandom, 0};
    for (int i = 1; i <= 20; ++i) frameAt(rig, t0 + 50 * i);
    EXPECT_EQ(rig.state(), c.state) << c.name;
    EXPECT_DOUBLE_EQ(rig.scene->windowMirror().winX, 1064 - c.pxPerSecond) << c.name;
    EXPECT_EQ(rig.ports.named("set_pet_window_position").back().args["x"], 1064 - c.pxPerSecond) << c.name;
    EXPECT_EQ(rig.ports.named("set_pet_window_position").back().args["y"], 544) << c.name;
  }
}

TEST(Tease, TheGaitIsDrawnAgainAfter1800msPlusASpreadOf1700ms) {
  // Random numbers of a gait draw: crawl below 0.4, then the share of the spread.
  struct Case {
    double spread;
    double nextDrawMs;
  } cases[] = {{0, 1800}, {0.5, 2650}};
  for (const Case& c : cases) {
    SceneRig rig;
    const double t0 = enterTease(rig);
    cursor(rig, -10'000, 632);  // far left, level with the window
    rig.ports.randoms = {0.9, c.spread, 0.1, 0};  // run, then crawl at the next draw
    frameAt(rig, t0 + 10);
    ASSERT_EQ(rig.state(), "run");
    for (double t = t0 + 60; t < t0 + 10 + c.nextDrawMs; t += 50) frameAt(rig, t);
    frameAt(rig, t0 + 10 + c.nextDrawMs - 0.01);
    EXPECT_EQ(rig.state(), "run") << c.spread;
    frameAt(rig, t0 + 10 + c.nextDrawMs);
    EXPECT_EQ(rig.state(), "crawl") << c.spread;
  }
}

TEST(Tease, AStalledFrameMovesNoMoreThanATenthOfASecond) {
  SceneRig rig;
  const double t0 = enterTease(rig);
  cursor(rig, -10'000, 632);
  rig.ports.randoms = {0.9, 0};  // run
  frameAt(rig, t0 + 100);
  EXPECT_DOUBLE_EQ(rig.scene->windowMirror().winX, 1064 - 23);
  frameAt(rig, t0 + 1100);  // a second without frames: still one tenth of a second's run
  EXPECT_DOUBLE_EQ(rig.scene->windowMirror().winX, 1064 - 46);
}

TEST(Tease, APounceLeapsAt360PixelsASecond) {
  SceneRig rig;
  const double t0 = enterTease(rig);
  cursorLeftBy(rig, 200);
  frameAt(rig, t0 + 10);
  ASSERT_EQ(rig.state(), "pounce");
  for (int i = 1; i <= 10; ++i) frameAt(rig, t0 + 10 + 50 * i);
  EXPECT_EQ(rig.state(), "pounce");
  EXPECT_DOUBLE_EQ(rig.scene->windowMirror().winX, 1064 - 180);
}

TEST(Tease, PounceCooldownAndSwatPauseEndOnTheirMillisecond) {
  {  // a new pounce 2600 ms after the last one started, not before
    SceneRig rig;
    const double t0 = enterTease(rig);
    cursorLeftBy(rig, 100);
    frameAt(rig, t0 + 10);
    ASSERT_EQ(rig.state(), "pounce");
    for (double t = t0 + 60; t < t0 + 10 + 2599; t += 50) {
      cursorLeftBy(rig, 100);
      frameAt(rig, t);
    }
    cursorLeftBy(rig, 100);
    frameAt(rig, t0 + 10 + 2599);
    EXPECT_EQ(rig.state(), "run");
    cursorLeftBy(rig, 100);
    frameAt(rig, t0 + 10 + 2600);
    EXPECT_EQ(rig.state(), "pounce");
  }
  {  // the second swat 1400 ms after the first one ended (500 ms for the shipped pet)
    SceneRig rig;
    const double t0 = enterTease(rig);
    cursorLeftBy(rig, 0);
    frameAt(rig, t0 + 10);
    ASSERT_EQ(rig.state(), "swat");
    frameAt(rig, t0 + 10 + 499);
    EXPECT_EQ(rig.state(), "swat");
    frameAt(rig, t0 + 10 + 500);
    EXPECT_EQ(rig.state(), "idle");
    frameAt(rig, t0 + 10 + 1899);
    EXPECT_EQ(rig.state(), "idle");
    frameAt(rig, t0 + 10 + 1900);
    EXPECT_EQ(rig.state(), "swat");
    frameAt(rig, t0 + 10 + 4000);
    frameAt(rig, t0 + 10 + 9000);
    EXPECT_EQ(count(rig, "swat"), 2);  // two in a row, then rest
  }
}

TEST(Tease, PackagesWithoutSwatOrPounceChaseAndIdleOnly) {
  struct Case {
    const char* missing;
    double distance;
    const char* state;
  } cases[] = {{"swat", 0, "idle"}, {"pounce", 100, "run"}};
  for (const Case& c : cases) {
    PreparedPetPackage p = testing::shippedPackage();
    p.manifest.states.erase(c.missing);
    SceneRig rig(p);
    const double t0 = enterTease(rig);
    for (int i = 1; i <= 40; ++i) {
      cursorLeftBy(rig, c.distance);
      frameAt(rig, t0 + 50 * i);
      EXPECT_EQ(rig.state(), c.state) << "without " << c.missing;
    }
    EXPECT_EQ(count(rig, "swat") + count(rig, "pounce"), 0) << "without " << c.missing;
  }
}

TEST(Tease, AFailedMoveEndsItAndTheScheduleStaysOff) {
  SceneRig rig;
  const double t0 = enterTease(rig);
  cursor(rig, -10'000, 632);
  rig.ports.failing["set_pet_window_position"] = "no window";
  frameAt(rig, t0 + 50);
  EXPECT_FALSE(rig.scene->play().teaseMode);
  EXPECT_EQ(rig.state(), "idle");
  EXPECT_FALSE(rig.scene->windowBoundsReady());
  EXPECT_EQ(rig.ports.warnings, (std::vector<std::string>{"[PetScene] tease move failed: no window"}));
  rig.run(200'000);
  EXPECT_EQ(rig.state(), "idle");  // no behaviour, no sleep until a sync succeeds
  EXPECT_FALSE(rig.scene->automaticBehaviorArmed());
  EXPECT_FALSE(rig.scene->sleepArmed());
}

TEST(Tease, TwoSwatsThenRestUntilTheCursorMoves42PixelsAway) {
  SceneRig rig;
  choose(rig, 0);
  const auto& w = rig.scene->windowMirror();
  cursor(rig, w.winX + 88, w.winY + 88);  // on the pet
  rig.run(8000);
  EXPECT_EQ(count(rig, "swat"), 2);
  EXPECT_EQ(rig.state(), "idle");
  EXPECT_TRUE(rig.ports.named("set_pet_window_position").empty());
  cursor(rig, w.winX + 88 - 50, w.winY + 88);
  rig.run(3000);
  EXPECT_GE(count(rig, "swat"), 3) << ::testing::PrintToString(rig.ports.states);
}

TEST(Tease, BesideAStillPointerItWakesOnlyForItsFramesAndDeadlines) {
  SceneRig rig;
  choose(rig, 0);
  const auto& w = rig.scene->windowMirror();
  cursor(rig, w.winX + 88, w.winY + 88);  // on the pet
  // Two swats and the pause between them: a handful of deadlines, not a frame pace.
  rig.wakes = 0;
  rig.run(8000, false);
  EXPECT_EQ(count(rig, "swat"), 2);
  EXPECT_LE(rig.wakes, 8);
  // At rest only the idle loop's frames (6 a second) wake it.
  EXPECT_FALSE(rig.scene->msUntilNextWake(false).has_value());
  rig.wakes = 0;
  rig.run(5000);
  EXPECT_LE(rig.wakes, 5 * 6 + 1);
  EXPECT_EQ(rig.state(), "idle");
  // The pointer moving away wakes it within a frame, and the first step is one frame's worth
  // however long it rested since its last wake.
  const double restX = w.winX;
  rig.ports.scene += 150;
  rig.ports.wall += 150;
  cursor(rig, w.winX + 88 - 300, w.winY + 88);
  ASSERT_TRUE(rig.scene->msUntilNextWake(false).has_value());
  EXPECT_EQ(*rig.scene->msUntilNextWake(false), 0);
  rig.scene->advance();
  rig.ports.settle();
  const auto chase = rig.ports.named("set_pet_window_position");
  ASSERT_EQ(chase.size(), 1u);
  EXPECT_NEAR(chase[0].args["x"].get<int>(), restX - 230.0 / 60, 1);
  // Chasing keeps the frame pace.
  EXPECT_LE(*rig.scene->msUntilNextWake(false), 1000.0 / 60 + 1e-9);
}

TEST(Tease, ACursorThatLeavesTheSwatDistanceIsChasedAtTheNextFrame) {
  SceneRig rig;
  const double t0 = enterTease(rig);
  cursorLeftBy(rig, 0);
  frameAt(rig, t0 + 10);
  ASSERT_EQ(rig.state(), "swat");
  frameAt(rig, t0 + 10 + 500);
  ASSERT_EQ(rig.state(), "idle");  // the pause before the second swat
  cursorLeftBy(rig, 42);  // just out of reach: no waiting for the second swat
  const auto wake = rig.scene->msUntilNextWake(false);
  ASSERT_TRUE(wake.has_value());
  EXPECT_LE(*wake, 1000.0 / 60 + 1e-9);
  frameAt(rig, rig.ports.scene + *wake);
  EXPECT_EQ(rig.state(), "pounce");
}

TEST(Tease, ATargetBeyondTheMonitorStopsAtItsEdge) {
  SceneRig rig;
  choose(rig, 0);
  cursor(rig, -500, 632);
  rig.run(10'000);
  EXPECT_NEAR(rig.scene->windowMirror().winX, 0, 1);
  EXPECT_EQ(rig.ports.named("set_pet_window_position").back().args["x"], 0);
  EXPECT_EQ(rig.ports.named("set_pet_window_position").back().args["y"], 544);
  EXPECT_FALSE(rig.scene->automaticBehaviorArmed());  // tease arms no behaviour
}

TEST(Tease, RightClickLeavesItAndRemembersThePlace) {
  SceneRig rig;
  choose(rig, 0);
  cursor(rig, 200, 300);
  rig.run(3000);
  EXPECT_TRUE(rig.scene->onCanvasContextMenu(3, 3));  // anywhere on the canvas
  rig.ports.settle();
  EXPECT_FALSE(rig.scene->play().teaseMode);
  EXPECT_EQ(rig.state(), "idle");
  EXPECT_EQ(rig.ports.stored->x, rig.ports.window.x);
  EXPECT_TRUE(rig.scene->automaticBehaviorArmed());
}

TEST(Feeding, EatThenHappyAndASecondFeedingWithin15Seconds) {
  SceneRig rig;
  choose(rig, 1);
  EXPECT_EQ(rig.state(), "eat");
  EXPECT_TRUE(rig.scene->play().isFeeding);
  rig.key();  // ignored while feeding
  EXPECT_EQ(rig.state(), "eat");
  rig.run(3000);
  EXPECT_EQ(rig.state(), "happy");
  rig.run(1600);
  EXPECT_EQ(rig.state(), "idle");
  EXPECT_FALSE(rig.scene->play().isFeeding);
  rig.run(5000);
  choose(rig, 1);
  EXPECT_EQ(rig.state(), "idle_look");
  rig.run(10'000);
  choose(rig, 1);
  EXPECT_EQ(rig.state(), "eat");
}

TEST(Feeding, TheCooldownEndsAfter15Seconds) {
  struct Case {
    double gapMs;
    const char* second;
  } cases[] = {{14'999, "idle_look"}, {15'000, "eat"}};
  for (const Case& c : cases) {
    SceneRig rig;
    choose(rig, 1);
    ASSERT_EQ(rig.state(), "eat");
    rig.run(c.gapMs, false);  // whole milliseconds: the limit is met exactly
    choose(rig, 1);
    EXPECT_EQ(rig.state(), c.second) << c.gapMs;
  }
}

}  // namespace
}  // namespace tibbly::ui::scene
