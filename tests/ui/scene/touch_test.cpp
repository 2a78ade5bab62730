// The pet under the user's hands, with exact time: the pixel and zone hit test, petting, taps and
// double taps, tail taps, dragging and the drop, the flank walk and the hidden showcase.
#include <gtest/gtest.h>

#include "tests/ui/scene/scene_rig.h"
#include "ui/pet/scene/gesture.h"

namespace tibbly::ui::scene {
namespace {

using testing::SceneRig;

// Where a frame pixel of the unmirrored shipped pet lands on the 176 canvas (preset M).
struct At {
  double x, y;
};
At canvasAt(double fx, double fy) { return {8 + fx * 0.3125, 13 + fy * 0.3125}; }
const At kHead = canvasAt(256, 120), kBody = canvasAt(256, 260), kLegs = canvasAt(256, 392), kTail = canvasAt(106, 408),
         kFlankLeft = canvasAt(100, 260), kFlankRight = canvasAt(400, 260), kPaws = canvasAt(256, 480);

// Only the paws' row of the frame is visible: a press there finds the pet outside every zone.
int pawsOnly(const std::string&, int, int y) { return y > 470 ? 255 : 0; }

// The shipped pet with a `back` zone laid over its body.
PreparedPetPackage withBack() {
  PreparedPetPackage p = testing::shippedPackage();
  p.manifest.display.interactionZones->push_back({"back", "rect", 198, 196, 116, 128});
  return p;
}

int count(const SceneRig& rig, const std::string& state) {
  return static_cast<int>(std::count(rig.ports.states.begin(), rig.ports.states.end(), state));
}

void tap(SceneRig& rig, At p) {
  ASSERT_TRUE(rig.scene->onCanvasMouseDown(p.x, p.y, 0));
  rig.scene->onDocumentMouseUp();
  rig.ports.settle();
}

TEST(HitTest, ZonesHitOnTransparentPixelsElsewhereOnlyVisiblePixels) {
  SceneRig rig;
  // Only the paws' rows are visible, with two faint pixels among them, and the frame's top row.
  rig.ports.alpha = [](const std::string&, int x, int y) {
    if (y == 480 && (x == 300 || x == 301)) return x == 300 ? 24 : 25;
    return y > 470 || y == 0 ? 255 : 0;
  };
  struct Case {
    const char* name;
    At at;
    bool hit;
    std::optional<std::string> zone;
  } cases[] = {
      {"transparent corner of the frame", canvasAt(2, 2), false, std::nullopt},
      {"outside the frame", {3, 3}, false, std::nullopt},
      {"head ellipse on a transparent pixel", canvasAt(150, 120), true, "head"},
      {"visible pixel outside every zone", canvasAt(256, 480), true, std::nullopt},
      {"tail", kTail, true, "tail"},
      {"flank_right", kFlankRight, true, "flank_right"},
      // The flanks share their inner edges with the body; the flank comes first.
      {"left flank's border with the body", canvasAt(198, 260), true, "flank_left"},
      {"right flank's border with the body", canvasAt(314, 260), true, "flank_right"},
      {"just inside the body", canvasAt(199, 260), true, "body"},
      // The displayed frame: left and top edges inside, right and bottom edges outside.
      {"frame's left edge", canvasAt(0, 480), true, std::nullopt},
      {"frame's right edge", canvasAt(512, 480), false, std::nullopt},
      {"frame's last row", canvasAt(256, 511.9), true, std::nullopt},
      {"frame's bottom edge", canvasAt(256, 512), false, std::nullopt},
      {"frame's top edge", canvasAt(256, 0), true, std::nullopt},
      {"just above the frame", canvasAt(256, -0.01), false, std::nullopt},
      // A pixel hits when its alpha exceeds 24.
      {"alpha 24 is see-through", canvasAt(300.5, 480.5), false, std::nullopt},
      {"alpha 25 is the pet", canvasAt(301.5, 480.5), true, std::nullopt},
      {"body", kBody, true, "body"},
      {"flank", kFlankLeft, true, "flank_left"},
  };
  for (const Case& c : cases) {
    auto hit = rig.scene->hitAt(c.at.x, c.at.y);
    EXPECT_EQ(hit.has_value(), c.hit) << c.name;
    if (hit) {
      EXPECT_EQ(hit->zoneId, c.zone) << c.name;
    }
  }
  // A press that finds no pet is not taken and starts nothing.
  EXPECT_FALSE(rig.scene->onCanvasMouseDown(canvasAt(2, 2).x, canvasAt(2, 2).y, 0));
  EXPECT_FALSE(rig.scene->hasPendingGesture());
}

TEST(Zones, ShapesIncludeTheirBorders) {
  const PetInteractionZone rect{"body", "rect", 10, 20, 30, 40};
  const PetInteractionZone ellipse{"head", "ellipse", 0, 0, 40, 20};  // centre (20, 10), radii 20 and 10
  const PetInteractionZone flat{"tail", "ellipse", 0, 0, 0, 20};
  const PetInteractionZone odd{"legs", "triangle", 0, 0, 100, 100};
  struct Case {
    const char* name;
    const PetInteractionZone& zone;
    FramePoint p;
    bool inside;
  } cases[] = {
      {"rect top-left corner", rect, {10, 20}, true},
      {"rect bottom-right corner", rect, {40, 60}, true},
      {"left of the rect", rect, {9.999, 30}, false},
      {"right of the rect", rect, {40.001, 30}, false},
      {"above the rect", rect, {20, 19.999}, false},
      {"below the rect", rect, {20, 60.001}, false},
      {"ellipse's right end", ellipse, {40, 10}, true},
      {"ellipse's bottom", ellipse, {20, 20}, true},
      {"just past the ellipse's right end", ellipse, {40.001, 10}, false},
      {"the rect's corner is outside the ellipse", ellipse, {1, 1}, false},
      {"an ellipse without width holds nothing", flat, {0, 10}, false},
      {"an unknown shape holds nothing", odd, {50, 50}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(zoneContains(c.zone, c.p), c.inside) << c.name;
}

TEST(Zones, PriorityDecidesWhereZonesOverlap) {
  // Nested squares from the corner: the zone of priority k is 10 (k + 1) wide, so the point at
  // x = 10 k + 5 lies in it and in every zone after it. Listed out of order, with a second tail.
  const auto square = [](const char* id, double edge) { return PetInteractionZone{id, "rect", 0, 0, edge, 10}; };
  const std::vector<PetInteractionZone> zones = {square("body", 70), square("legs", 40),       square("tail", 10),
                                                 square("flank_right", 60), square("head", 20), square("flank_left", 50),
                                                 square("back", 30),   square("tail", 70)};
  struct Case {
    double x;
    std::optional<std::string> zone;
  } cases[] = {{5, "tail"},        {15, "head"},        {25, "back"}, {35, "legs"},
               {45, "flank_left"}, {55, "flank_right"}, {65, "body"}, {75, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(zoneAt(zones, {c.x, 5}), c.zone) << c.x;
  EXPECT_EQ(zoneAt(std::vector<PetInteractionZone>{}, {5, 5}), std::nullopt);
  EXPECT_EQ(zoneAt(std::nullopt, {5, 5}), std::nullopt);
}

TEST(HitTest, TheCodeDrawnCatHitsItsHitboxEdgesIncluded) {
  // Preset M: scale 0.3125, box from (8, 8); hitbox 40..472 x 40..496 frame pixels, so canvas
  // 20.5..155.5 x 20.5..163. No opacity test: every point of the box is the cat.
  PreparedPetPackage p = fallbackPetDefinition();
  p.manifest.display.interactionZones = std::vector<PetInteractionZone>{{"head", "rect", 40, 40, 100, 100}};
  SceneRig rig(p);
  struct Case {
    const char* name;
    double x, y;
    bool hit;
    std::optional<std::string> zone;
  } cases[] = {
      {"top-left corner", 20.5, 20.5, true, "head"},
      {"bottom-right corner", 155.5, 163, true, std::nullopt},
      {"left of the box", 20.4, 100, false, std::nullopt},
      {"right of the box", 155.6, 100, false, std::nullopt},
      {"above the box", 100, 20.4, false, std::nullopt},
      {"below the box", 100, 163.1, false, std::nullopt},
      {"head zone's far corner (frame 140, 140)", 8 + 140 * 0.3125, 8 + 140 * 0.3125, true, "head"},
      {"just past the head zone", 8 + 141 * 0.3125, 8 + 100 * 0.3125, true, std::nullopt},
  };
  for (const Case& c : cases) {
    auto hit = rig.scene->hitAt(c.x, c.y);
    ASSERT_EQ(hit.has_value(), c.hit) << c.name;
    if (!hit) continue;
    EXPECT_EQ(hit->zoneId, c.zone) << c.name;
    EXPECT_DOUBLE_EQ(hit->fx, (c.x - 8) / 0.3125) << c.name;
    EXPECT_DOUBLE_EQ(hit->fy, (c.y - 8) / 0.3125) << c.name;
  }
  // A walking code-drawn cat reports no zone either.
  rig.scene->setAnim("walk");
  EXPECT_EQ(rig.scene->hitAt(30, 30)->zoneId, std::nullopt);
}

TEST(HitTest, StatesThatReportNoZone) {
  SceneRig rig;
  rig.ports.alpha = [](const std::string&, int, int) { return 255; };
  struct Case {
    const char* state;
    bool zones;
  } cases[] = {{"crawl", false}, {"drag", false},   {"fall", false},  {"land", false},   {"jump", false},
               {"climb", false}, {"type", false},   {"eat", false},   {"petting", false}, {"run", false},
               {"pounce", false}, {"swat", false},  {"idle", true},   {"sit", true},     {"happy", true},
               {"sleep", true},  {"idle_look", true}, {"knead", true}};
  for (const Case& c : cases) {
    rig.scene->setAnim(c.state);
    ASSERT_EQ(rig.state(), c.state);
    auto hit = rig.scene->hitAt(kHead.x, kHead.y);
    ASSERT_TRUE(hit.has_value()) << c.state;
    EXPECT_EQ(hit->zoneId, c.zones ? std::optional<std::string>("head") : std::nullopt) << c.state;
  }
}

TEST(HitTest, MirroredFramesAndZonelessStates) {
  SceneRig rig;
  rig.ports.alpha = [](const std::string&, int x, int) { return x < 200 ? 255 : 0; };  // the left part is visible
  rig.ports.randoms = {0.01, 0.9};  // a walk to the right: mirrored
  rig.run(10'000);
  ASSERT_TRUE(rig.scene->spriteMirrored());
  // Frame column 106 of the mirrored frame shows at the canvas's right side, and walking reports no zone.
  auto hit = rig.scene->hitAt(8 + (512 - 106) * 0.3125, kTail.y);
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->fx, 106, 1);
  EXPECT_FALSE(hit->zoneId.has_value());
  EXPECT_FALSE(rig.scene->hitAt(kTail.x, kTail.y).has_value());  // frame column 406 is not visible
}

TEST(Petting, HoldTapAndMovedPress) {
  {  // held 300 ms on the head: petting, then petting_happy on release
    SceneRig rig;
    ASSERT_TRUE(rig.scene->onCanvasMouseDown(kHead.x, kHead.y, 0));
    rig.run(299);
    EXPECT_EQ(rig.state(), "idle");
    rig.run(1);
    EXPECT_EQ(rig.state(), "petting");
    rig.run(5000);
    EXPECT_EQ(rig.state(), "petting");  // for as long as the button is held
    rig.scene->onDocumentMouseUp();
    EXPECT_EQ(rig.state(), "petting_happy");
  }
  {  // a press on the head that moves 50 px never drags
    SceneRig rig;
    ASSERT_TRUE(rig.scene->onCanvasMouseDown(kHead.x, kHead.y, 0));
    rig.scene->onDocumentMouseMove(kHead.x + 50, kHead.y);
    EXPECT_EQ(rig.ports.drags, 0);
    rig.run(300);
    EXPECT_EQ(rig.state(), "petting");
  }
  {  // released before 300 ms: a tap, happy after 280 ms
    SceneRig rig;
    ASSERT_TRUE(rig.scene->onCanvasMouseDown(kHead.x, kHead.y, 0));
    rig.run(200);
    rig.scene->onDocumentMouseUp();
    rig.run(279);
    EXPECT_EQ(rig.state(), "idle");
    rig.run(1);
    EXPECT_EQ(rig.state(), "happy");
  }
  {  // the body moved 7 px is still a press; 8 px drags
    SceneRig rig;
    ASSERT_TRUE(rig.scene->onCanvasMouseDown(kBody.x, kBody.y, 0));
    rig.scene->onDocumentMouseMove(kBody.x + 7, kBody.y);
    EXPECT_EQ(rig.ports.drags, 0);
    rig.scene->onDocumentMouseMove(kBody.x, kBody.y + 8);
    EXPECT_EQ(rig.ports.drags, 1);
    EXPECT_EQ(rig.state(), "drag");
  }
}

TEST(Taps, DoubleTapWindowOnTheBody) {
  struct Case {
    double gapMs;
    int happy, roll;
  } cases[] = {{200, 0, 1}, {300, 1, 0}};
  for (const Case& c : cases) {
    SceneRig rig;
    tap(rig, kBody);
    rig.run(c.gapMs);
    tap(rig, kBody);
    rig.run(1000);
    EXPECT_EQ(count(rig, "happy"), c.happy) << c.gapMs;
    EXPECT_EQ(count(rig, "roll"), c.roll) << c.gapMs;
  }
}

TEST(Taps, TailSequences) {
  SceneRig rig;
  tap(rig, kTail);
  EXPECT_EQ(rig.state(), "tail_annoyed");  // at once
  rig.run(200);
  tap(rig, kTail);
  EXPECT_EQ(rig.state(), "annoyed");
  rig.run(5000);
  tap(rig, kTail);
  EXPECT_EQ(rig.state(), "idle_look");  // within 10 s of the last tail_annoyed
  rig.run(11'000);
  tap(rig, kTail);
  EXPECT_EQ(rig.state(), "tail_annoyed");
}

TEST(Taps, TheTailsDoubleTapWindowIs280ms) {
  struct Case {
    double gapMs;
    const char* second;
  } cases[] = {{279, "annoyed"}, {280, "idle_look"}};  // idle_look: the tail_annoyed was just now
  for (const Case& c : cases) {
    SceneRig rig;
    tap(rig, kTail);
    ASSERT_EQ(rig.state(), "tail_annoyed");
    rig.run(c.gapMs, false);  // whole milliseconds: the limit is met exactly
    tap(rig, kTail);
    EXPECT_EQ(rig.state(), c.second) << c.gapMs;
  }
}

TEST(Taps, TheFlankWalkLasts850ms) {
  SceneRig rig;
  tap(rig, kFlankLeft);
  tap(rig, kFlankLeft);
  ASSERT_EQ(rig.state(), "walk");
  rig.run(849);
  EXPECT_EQ(rig.state(), "walk");
  rig.run(1);
  EXPECT_EQ(rig.state(), "idle");
}

TEST(Taps, ZoneReactions) {
  struct Case {
    At at;
    const char* single;
    const char* doubleTap;
    bool back = false;
  } cases[] = {{kHead, "happy", "jump"},          {kLegs, "idle_groom", "swat"},  {kFlankLeft, "idle_look", "walk"},
               {kFlankRight, "idle_look", "walk"}, {kPaws, "idle_groom", "annoyed"}, {kBody, "happy", "jump", true}};
  for (const Case& c : cases) {
    const std::string where = ::testing::PrintToString(std::make_pair(c.at.x, c.at.y));
    SceneRig single(c.back ? withBack() : testing::shippedPackage());
    single.ports.alpha = pawsOnly;
    tap(single, c.at);
    single.run(279);
    EXPECT_EQ(single.state(), "idle") << where;
    single.run(1);
    EXPECT_EQ(single.state(), c.single) << where;
    SceneRig twice(c.back ? withBack() : testing::shippedPackage());
    twice.ports.alpha = pawsOnly;
    tap(twice, c.at);
    twice.run(279);
    tap(twice, c.at);
    EXPECT_EQ(twice.state(), c.doubleTap) << where;
  }
  // The right flank's double tap walks right.
  {
    SceneRig rig;
    tap(rig, kFlankRight);
    tap(rig, kFlankRight);
    EXPECT_EQ(rig.scene->walkDir(), 1);
    rig.run(1000);
    EXPECT_NEAR(rig.ports.window.x, 1064 + 47.6, 1.5);
  }
  // The flank's double tap walks left for 850 ms, about 48 window pixels.
  SceneRig rig;
  tap(rig, kFlankLeft);
  tap(rig, kFlankLeft);
  EXPECT_EQ(rig.scene->walkDir(), -1);
  rig.run(1000);
  EXPECT_EQ(rig.state(), "idle");
  EXPECT_NEAR(rig.ports.window.x, 1064 - 47.6, 1.5);
}

TEST(Taps, TailCooldownEndsAfter10Seconds) {
  struct Case {
    double gapMs;
    const char* second;
  } cases[] = {{9'999, "idle_look"}, {10'000, "tail_annoyed"}};
  for (const Case& c : cases) {
    SceneRig rig;
    tap(rig, kTail);
    ASSERT_EQ(rig.state(), "tail_annoyed");
    rig.run(c.gapMs, false);  // whole milliseconds: the limit is met exactly
    tap(rig, kTail);
    EXPECT_EQ(rig.state(), c.second) << c.gapMs;
  }
}

TEST(Taps, ATapsReactionIsDroppedWhileThePetIsBusy) {
  // The single tap's reaction waits 280 ms; what happened meanwhile decides.
  struct Case {
    const char* name;
    std::function<void(SceneRig&)> meanwhile;
    const char* after;
  } cases[] = {
      {"nothing", [](SceneRig&) {}, "happy"},
      {"a walk", [](SceneRig& r) { r.scene->startWalkAway("flank_left"); }, "walk"},
      {"petting", [](SceneRig& r) { r.scene->setAnim("petting"); }, "petting"},
      {"feeding", [](SceneRig& r) { r.scene->feedPet(); }, "eat"},
      {"tease mode", [](SceneRig& r) { r.scene->enterTeaseMode(); }, "run"},
      {"a drag",
       [](SceneRig& r) {
         r.scene->onCanvasMouseDown(kBody.x, kBody.y, 0);
         r.scene->onDocumentMouseMove(kBody.x + 30, kBody.y);
       },
       "drag"},
  };
  for (const Case& c : cases) {
    SceneRig rig;
    tap(rig, kHead);
    rig.run(100);
    c.meanwhile(rig);
    rig.run(180);
    EXPECT_EQ(count(rig, "happy"), std::string(c.after) == "happy" ? 1 : 0) << c.name;
    EXPECT_EQ(rig.state(), c.after) << c.name;
  }
}

TEST(Showcase, TheLongestGapBetweenTapsIsThreeSeconds) {
  struct Case {
    double gapMs;
    bool starts;
  } cases[] = {{2'999, true}, {3'000, true}, {3'001, false}};
  for (const Case& c : cases) {
    SceneRig rig;
    // Without animation frames the clocks move by whole milliseconds only.
    tap(rig, kHead);
    rig.run(c.gapMs, false);
    tap(rig, kBody);
    rig.run(c.gapMs, false);
    tap(rig, kLegs);
    rig.run(c.gapMs, false);
    tap(rig, kTail);
    EXPECT_EQ(rig.scene->play().showcaseMode, c.starts) << c.gapMs;
    EXPECT_EQ(rig.state(), c.starts ? "jump" : "tail_annoyed") << c.gapMs;
  }
}

TEST(Showcase, LoopingStatesStayTwoSecondsOthersTheirPlayback) {
  SceneRig rig;
  for (At at : {kHead, kBody, kLegs}) {
    tap(rig, at);
    rig.run(1000);
  }
  tap(rig, kTail);
  ASSERT_TRUE(rig.scene->play().showcaseMode);
  // Each state's time on screen, from its entry to the next one's.
  std::vector<std::pair<std::string, double>> shown;
  std::string last = rig.state();
  double since = rig.ports.scene;
  while (rig.scene->play().showcaseMode && rig.ports.scene < 60'000 + since) {
    rig.run(1, false);
    if (rig.state() != last) {
      shown.emplace_back(last, rig.ports.scene - since);
      last = rig.state();
      since = rig.ports.scene;
    }
  }
  const std::map<std::string, double> expected = {
      {"walk", 2000}, {"sleep", 2000}, {"knead", 2000}, {"petting", 2000},  // looping
      {"idle_blink", 650}, {"stretch", 1700}, {"eat", 3000}, {"wake", 600}};
  for (const auto& [state, ms] : shown) {
    if (auto e = expected.find(state); e != expected.end()) {
      EXPECT_EQ(ms, e->second) << state;
    }
  }
  EXPECT_FALSE(rig.scene->play().showcaseMode);
  // The last state, idle, ends the showcase when its dwell is over, not a state later.
  EXPECT_EQ(last, "idle");
  EXPECT_EQ(rig.ports.scene - since, 2000);
}

TEST(Showcase, ItEndsTeaseMode) {
  SceneRig rig;
  rig.ports.alpha = [](const std::string&, int, int) { return 255; };
  rig.scene->enterTeaseMode();
  rig.ports.settle();
  rig.move(1064 + 88, 544 + 88);  // the cursor on the pet: two swats, then it rests in idle
  rig.run(4000);
  ASSERT_EQ(rig.state(), "idle");
  for (At at : {kHead, kBody, kLegs}) {
    tap(rig, at);
    rig.run(1000);
  }
  tap(rig, kTail);
  EXPECT_TRUE(rig.scene->play().showcaseMode);
  EXPECT_FALSE(rig.scene->play().teaseMode);
  EXPECT_EQ(rig.state(), "jump");
}

TEST(Showcase, ARightClickOrADragEndsIt) {
  for (const bool drag : {false, true}) {
    SceneRig rig;
    rig.ports.alpha = [](const std::string&, int, int) { return 255; };
    for (At at : {kHead, kBody, kLegs}) {
      tap(rig, at);
      rig.run(1000);
    }
    tap(rig, kTail);
    rig.run(5000);
    ASSERT_TRUE(rig.scene->play().showcaseMode);
    if (drag) {
      ASSERT_TRUE(rig.scene->onCanvasMouseDown(kBody.x, kBody.y, 0));
      rig.scene->onDocumentMouseMove(kBody.x + 8, kBody.y);
      EXPECT_EQ(rig.state(), "drag");  // no idle in between
      EXPECT_EQ(rig.ports.states.back(), "drag");
      EXPECT_NE(rig.ports.states[rig.ports.states.size() - 2], "idle");
    } else {
      EXPECT_TRUE(rig.scene->onCanvasContextMenu(3, 3));  // anywhere on the canvas
      EXPECT_EQ(rig.state(), "idle");
      EXPECT_FALSE(rig.scene->menuOpen());
      EXPECT_TRUE(rig.scene->automaticBehaviorArmed());
    }
    EXPECT_FALSE(rig.scene->play().showcaseMode);
    rig.ports.states.clear();
    if (drag) rig.scene->onDocumentMouseUp();
    rig.run(40'000);
    for (const char* later : {"knead", "petting_happy", "pounce", "sleep_enter"}) {
      EXPECT_EQ(count(rig, later), 0) << later << (drag ? " after a drag" : " after a right click");
    }
  }
}

TEST(Showcase, FourZoneTapsPlayEveryStateInOrder) {
  SceneRig rig;
  for (At at : {kHead, kBody, kLegs}) {
    tap(rig, at);
    rig.run(1000);
  }
  rig.ports.states.clear();
  tap(rig, kTail);
  ASSERT_EQ(rig.state(), "jump");
  const size_t moves = rig.ports.named("move_pet_window").size();
  rig.run(40'000);
  std::vector<std::string> expected = {"jump", "idle"};
  for (const char* s : showcaseStates) expected.push_back(s);
  EXPECT_EQ(rig.ports.states, expected);
  EXPECT_FALSE(rig.scene->play().showcaseMode);
  EXPECT_EQ(rig.ports.named("move_pet_window").size(), moves);  // moving states shown in place
  EXPECT_TRUE(rig.scene->automaticBehaviorArmed());
}

TEST(Showcase, AFourSecondPauseBreaksTheSequence) {
  SceneRig rig;
  for (At at : {kHead, kBody, kLegs}) {
    tap(rig, at);
    rig.run(1000);
  }
  rig.run(3000);
  tap(rig, kTail);
  EXPECT_EQ(rig.state(), "tail_annoyed");
  EXPECT_FALSE(rig.scene->play().showcaseMode);
}

TEST(Drag, EndedByTheGlobalReleaseOnlyFallsAndLandsWhereDropped) {
  SceneRig rig;
  ASSERT_TRUE(rig.scene->onCanvasMouseDown(kBody.x, kBody.y, 0));
  rig.scene->onDocumentMouseMove(kBody.x + 30, kBody.y);
  ASSERT_EQ(rig.state(), "drag");
  rig.run(10'000);
  EXPECT_EQ(rig.state(), "drag");  // no release yet: it keeps hanging
  EXPECT_FALSE(rig.scene->automaticBehaviorArmed());
  rig.ports.window.x = 400;  // the window manager moved it
  rig.ports.window.y = 300;
  rig.ports.randoms = {0.9};  // no jump after landing
  rig.deviceEvent("mouseRelease", "Left");
  EXPECT_EQ(rig.state(), "fall");
  EXPECT_EQ(rig.ports.stored->x, 400);  // remembered at once
  EXPECT_EQ(rig.ports.stored->y, 300);
  rig.ports.window.x = 410;  // the move ended a moment after the release
  rig.run(375);
  EXPECT_EQ(rig.state(), "land");
  EXPECT_EQ(rig.ports.stored->x, 410);
  rig.run(334);
  EXPECT_EQ(rig.state(), "idle");
  EXPECT_TRUE(rig.scene->automaticBehaviorArmed());
  EXPECT_EQ(rig.ports.named("set_pet_window_position").size(), 0u);  // the drop does not move the window
}

TEST(Drag, ALandingEndsInAJumpBelowOneHalf) {
  struct Case {
    double random;
    int jumps;
  } cases[] = {{0.49, 1}, {0.5, 0}};
  for (const Case& c : cases) {
    SceneRig rig;
    ASSERT_TRUE(rig.scene->onCanvasMouseDown(kBody.x, kBody.y, 0));
    rig.scene->onDocumentMouseMove(kBody.x + 30, kBody.y);
    ASSERT_EQ(rig.state(), "drag");
    rig.ports.randoms = {c.random};
    rig.scene->onDocumentMouseUp();
    rig.run(375 + 334);  // fall, then land
    EXPECT_EQ(count(rig, "jump"), c.jumps) << c.random;
  }
}

TEST(Petting, TheReleaseEndsInARollBelowOneHalf) {
  struct Case {
    double random;
    int rolls;
  } cases[] = {{0.49, 1}, {0.5, 0}};
  for (const Case& c : cases) {
    SceneRig rig;
    ASSERT_TRUE(rig.scene->onCanvasMouseDown(kHead.x, kHead.y, 0));
    rig.run(300);
    ASSERT_EQ(rig.state(), "petting");
    rig.ports.randoms = {c.random};
    rig.scene->onDocumentMouseUp();
    ASSERT_EQ(rig.state(), "petting_happy");
    rig.run(1000);
    EXPECT_EQ(count(rig, "roll"), c.rolls) << c.random;
  }
}

TEST(Drag, WithoutTheGlobalListenerTheWindowsOwnReleaseEndsIt) {
  SceneRig rig;
  rig.ports.emit("device-error", Json(nullptr));
  ASSERT_EQ(rig.ports.deviceAccess, "unavailable");
  ASSERT_TRUE(rig.scene->onCanvasMouseDown(kBody.x, kBody.y, 0));
  rig.scene->onDocumentMouseMove(kBody.x + 30, kBody.y);
  ASSERT_EQ(rig.state(), "drag");
  EXPECT_TRUE(rig.scene->wantsDocumentPointer());  // the window keeps the release for the scene
  rig.ports.window.x = 500;
  rig.ports.randoms = {0.9};  // no jump
  rig.scene->onDocumentMouseUp();
  EXPECT_EQ(rig.state(), "fall");
  rig.ports.settle();
  EXPECT_EQ(rig.ports.stored->x, 500);
  rig.run(1000);
  EXPECT_EQ(rig.state(), "idle");
  EXPECT_TRUE(rig.scene->automaticBehaviorArmed());
}

TEST(Drag, ARefusedNativeDragFinishesAtOnce) {
  SceneRig rig;
  rig.ports.dragError = "no window manager";
  ASSERT_TRUE(rig.scene->onCanvasMouseDown(kBody.x, kBody.y, 0));
  rig.scene->onDocumentMouseMove(kBody.x + 30, kBody.y);
  EXPECT_EQ(rig.state(), "fall");
  EXPECT_EQ(rig.ports.warnings.back(), "[PetScene] native drag failed: no window manager");
}

}  // namespace
}  // namespace tibbly::ui::scene
