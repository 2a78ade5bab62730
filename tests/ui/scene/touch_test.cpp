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
         kFlankLeft = canvasAt(100, 260);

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
  rig.ports.alpha = [](const std::string&, int, int y) { return y > 470 ? 255 : 0; };  // only the paws' row is visible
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
      {"tail wins over the legs", kTail, true, "tail"},
      {"body", kBody, true, "body"},
      {"flank", kFlankLeft, true, "flank_left"},
  };
  for (const Case& c : cases) {
    auto hit = rig.scene->hitAt(c.at.x, c.at.y);
    EXPECT_EQ(hit.has_value(), c.hit) << c.name;
    if (hit) EXPECT_EQ(hit->zoneId, c.zone) << c.name;
  }
  // A press that finds no pet is not taken and starts nothing.
  EXPECT_FALSE(rig.scene->onCanvasMouseDown(canvasAt(2, 2).x, canvasAt(2, 2).y, 0));
  EXPECT_FALSE(rig.scene->hasPendingGesture());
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

TEST(Taps, ZoneReactions) {
  struct Case {
    At at;
    const char* single;
    const char* doubleTap;
  } cases[] = {{kHead, "happy", "jump"}, {kLegs, "idle_groom", "swat"}, {kFlankLeft, "idle_look", "walk"}};
  for (const Case& c : cases) {
    SceneRig single;
    tap(single, c.at);
    single.run(280);
    EXPECT_EQ(single.state(), c.single);
    SceneRig twice;
    tap(twice, c.at);
    twice.run(100);
    tap(twice, c.at);
    EXPECT_EQ(twice.state(), c.doubleTap);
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
