// Walking and climbing by moving the window, the visible extent, size presets and the window
// bounds mirror, with exact time and a stand-in core.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/scene/scene_rig.h"
#include "ui/pet/scene/movement.h"

namespace tibbly::ui::scene {
namespace {

using testing::SceneRig;

TEST(MovementProfile, SpeedsAndDurations) {
  EXPECT_EQ(movementProfile("walk", 1000)->speed, 56);
  EXPECT_EQ(movementProfile("walk", 1000)->durationMs, 6000);
  EXPECT_EQ(movementProfile("crawl", 1200)->durationMs, 5000);
  EXPECT_EQ(movementProfile("crawl", 2000)->durationMs, 6000);
  EXPECT_EQ(movementProfile("crawl", 1200)->speed, 18);
  EXPECT_FALSE(movementProfile("run", 500).has_value());
}

TEST(WalkStep, EdgesStopTheBodyNotTheWindow) {
  struct Case {
    const char* name;
    double winX, winW, canvasW;
    int dir;
    double distance;
    int expectDir;
    double expectX;
  } cases[] = {
      {"free step right", 500, 176, 176, 1, 3, 1, 503},
      {"free step left", 500, 176, 176, -1, 3, -1, 497},
      // Left edge at screenX - visibleLeft (20.5), turning right.
      {"left edge", -19, 176, 176, -1, 3, 1, -20.5},
      // A step that ends right on an edge reaches it still facing the way it went; the next turns.
      {"arriving on the left edge", -17.5, 176, 176, -1, 3, -1, -20.5},
      {"arriving on the right edge", 1121.5, 176, 176, 1, 3, 1, 1280 - 155.5},
      // Right edge at screenX + screenW - visibleRight (155.5), turning back.
      {"right edge", 1123, 176, 176, 1, 3, -1, 1280 - 155.5},
      // Scale factor 2: the window is 352 pixels, the margins double.
      {"left edge at scale 2", 0, 352, 176, -1, 100, 1, -41},
      {"right edge at scale 2", 2560 - 352, 352, 176, 1, 100, -1, 2560 - 311},
  };
  for (const Case& c : cases) {
    const double screenW = std::string(c.name).find("scale 2") != std::string::npos ? 2560 : 1280;
    const WalkStepResult r = walkStep(c.winX, c.winW, c.canvasW, 0, screenW, c.dir, c.distance, 20.5, 155.5);
    EXPECT_EQ(r.direction, c.expectDir) << c.name;
    EXPECT_DOUBLE_EQ(r.winX, c.expectX) << c.name;
    EXPECT_DOUBLE_EQ(r.dx, c.expectX - c.winX) << c.name;
  }
  // Defaults: the whole window is the body.
  EXPECT_DOUBLE_EQ(walkStep(10, 176, 176, 0, 1280, -1, 50).winX, 0);
  EXPECT_EQ(visibleMargins(352, 0, 3, 4).left, 3);
}

TEST(VisibleExtent, ShippedPetAtPresetM) {
  SceneRig rig;
  EXPECT_DOUBLE_EQ(rig.scene->visibleWalkLeft(), 20.5);
  EXPECT_DOUBLE_EQ(rig.scene->visibleWalkRight(), 155.5);
}

// The pointing hand shows over the hitbox: the sprite's frame stands on the ground line by its
// anchor, the code-drawn cat's box by its bottom edge.
TEST(HoverArea, TheHitboxOnTheCanvasPerPresetAndKindOfPet) {
  struct Case {
    const char* name;
    PreparedPetPackage package;
    std::string preset;
    CanvasRect expected;
  } cases[] = {
      {"sprite at M", testing::shippedPackage(), "M", {20.5, 25.5, 135, 142.5}},
      {"sprite at L", testing::shippedPackage(), "L", {23, 29, 162, 171}},
      {"code-drawn at M", fallbackPetDefinition(), "M", {20.5, 20.5, 135, 142.5}},
      {"code-drawn at L", fallbackPetDefinition(), "L", {23, 23, 162, 171}},
  };
  for (const Case& c : cases) {
    SceneRig rig(c.package, false);
    rig.ports.preset = c.preset;
    ASSERT_TRUE(rig.scene->create().ok());
    rig.ports.settle();
    const CanvasRect r = rig.scene->hoverArea();
    EXPECT_DOUBLE_EQ(r.x, c.expected.x) << c.name;
    EXPECT_DOUBLE_EQ(r.y, c.expected.y) << c.name;
    EXPECT_DOUBLE_EQ(r.width, c.expected.width) << c.name;
    EXPECT_DOUBLE_EQ(r.height, c.expected.height) << c.name;
  }
}

// A walk started at a chosen place and direction by the automatic behaviour.
void startWalk(SceneRig& rig, double random) {
  rig.ports.randoms = {0.01, random};  // walk, then its direction
  rig.run(10'000);
  ASSERT_EQ(rig.state(), "walk");
}

TEST(Walk, MovesAbout336PixelsWhateverTheFrameRate) {
  for (double frameMs : {1000.0 / 60, 1000.0 / 24, 33.0, 250.0}) {
    SceneRig rig;
    rig.ports.window.x = 200;
    rig.ports.settle();
    rig.scene->syncWindowBounds();
    rig.ports.settle();
    startWalk(rig, 0.9);  // right
    const int startX = 200;
    EXPECT_TRUE(rig.scene->spriteMirrored());
    // Drive frames at this rate instead of the scene's own 60 Hz.
    for (double t = 0; t < 6100; t += frameMs) {
      rig.ports.scene += frameMs;
      rig.ports.wall += frameMs;
      rig.scene->advance();
      rig.ports.settle();
    }
    const auto moves = rig.ports.named("move_pet_window");
    ASSERT_FALSE(moves.empty());
    const int total = moves.back().args["x"].get<int>() - startX;
    EXPECT_GE(total, 336) << frameMs;
    EXPECT_LE(total, 337) << frameMs;
    EXPECT_EQ(rig.state(), "idle");
    EXPECT_FALSE(rig.scene->spriteMirrored());
    // One move per frame at most, each an absolute position with the visible margins.
    EXPECT_EQ(moves.back().args["visibleLeft"], 21);
    EXPECT_EQ(moves.back().args["visibleRight"], 156);
    EXPECT_EQ(rig.ports.stored->x, 200 + total);  // remembered when the walk ended
  }
}

TEST(Walk, CrawlSendsNoMoveForSubPixelMotion) {
  SceneRig rig;
  rig.ports.randoms = {15.0 / 111, 0.9};  // crawl, right
  rig.ports.window.x = 100;
  rig.scene->syncWindowBounds();
  rig.run(10'000);
  ASSERT_EQ(rig.state(), "crawl");
  const size_t before = rig.ports.named("move_pet_window").size();
  rig.run(1000);
  const auto moves = rig.ports.named("move_pet_window");
  EXPECT_NEAR(static_cast<double>(moves.size() - before), 18, 1);  // 18 px/s, one command per whole pixel
  rig.run(4000);
  EXPECT_EQ(rig.state(), "idle");
  EXPECT_NEAR(rig.ports.named("move_pet_window").back().args["x"].get<int>(), 190, 1);
}

// Each movement driven by the scene's own wakes: how often it wakes and where the window is when.
TEST(Walk, WakesForTheNextWholePixelOrFrameNotAtARate) {
  struct Case {
    const char* name;
    double kindRandom;
    double speed, durationMs;
    int framesPerSecond;
  } cases[] = {{"walk", 0.01, 56, 6000, 8}, {"crawl", 15.0 / 111, 18, 5000, 5}};
  for (const Case& c : cases) {
    SceneRig rig;
    rig.ports.window.x = 200;
    rig.scene->syncWindowBounds();
    rig.ports.settle();
    rig.ports.randoms = {c.kindRandom, 0.9};  // this movement, rightwards
    rig.run(10'000);
    ASSERT_EQ(rig.state(), c.name);
    const double t0 = rig.scene->stateStartTime();
    rig.run(t0 + c.durationMs + 500 - rig.ports.scene);
    EXPECT_EQ(rig.state(), "idle") << c.name;
    // The n-th move is the n-th whole pixel, sent the moment it is due.
    const auto moves = rig.ports.named("move_pet_window");
    ASSERT_EQ(moves.size(), static_cast<size_t>(c.speed * c.durationMs / 1000)) << c.name;
    for (size_t k = 0; k < moves.size(); ++k) {
      EXPECT_EQ(moves[k].args["x"].get<int>(), 200 + static_cast<int>(k) + 1) << c.name << " move " << k;
      EXPECT_NEAR(moves[k].atScene, t0 + (k + 1) * 1000 / c.speed, 1e-6) << c.name << " move " << k;
    }
    EXPECT_EQ(rig.ports.stored->x, 200 + c.speed * c.durationMs / 1000) << c.name;

    // Another one of the same, counting wakes for one second in the middle.
    for (bool frames : {false, true}) {
      SceneRig again;
      again.ports.randoms = {c.kindRandom, 0.9};
      again.ports.window.x = 200;
      again.scene->syncWindowBounds();
      again.run(10'000, frames);
      ASSERT_EQ(again.state(), c.name);
      again.run(again.scene->stateStartTime() + 1000 - again.ports.scene, frames);
      const size_t movesBefore = again.ports.named("move_pet_window").size();
      again.wakes = 0;
      again.run(1000, frames);
      const int moved = static_cast<int>(again.ports.named("move_pet_window").size() - movesBefore);
      EXPECT_NEAR(moved, c.speed, 1) << c.name;
      // Walk frames fall on every seventh pixel; crawl frames come between pixels.
      const int frameWakes = frames && c.name == std::string("crawl") ? c.framesPerSecond : 0;
      EXPECT_LE(again.wakes, moved + frameWakes + 1) << c.name << (frames ? " with frames" : "");
    }
  }
}

TEST(Walk, EdgesTurnOrClimb) {
  struct Case {
    const char* name;
    double climbRandom;
    std::string expected;
    bool withoutClimb = false;
  } cases[] = {{"turns", 0.5, "walk"},
               {"climbs below 0.18", 0.1, "climb"},
               {"turns at 0.18", 0.18, "walk"},
               {"climbs just below 0.18", 0.17999, "climb"},
               {"a package without climb always turns", 0, "walk", true}};
  for (const Case& c : cases) {
    PreparedPetPackage p = testing::shippedPackage();
    if (c.withoutClimb) p.manifest.states.erase("climb");
    SceneRig rig(p);
    rig.ports.window.x = 1280 - 156 - 2;  // two pixels from the right edge
    rig.scene->syncWindowBounds();
    startWalk(rig, 0.9);
    rig.ports.defaultRandom = c.climbRandom;
    rig.run(200);
    EXPECT_EQ(rig.state(), c.expected) << c.name;
    if (c.expected == "walk") {
      EXPECT_EQ(rig.scene->walkDir(), -1);
      EXPECT_FALSE(rig.scene->spriteMirrored());
      int rightmost = 0;
      for (const auto& m : rig.ports.named("move_pet_window")) rightmost = std::max(rightmost, m.args["x"].get<int>());
      EXPECT_EQ(rightmost, 1125);  // 1280 - 155.5, halves rounded up
      EXPECT_LT(rig.ports.named("move_pet_window").back().args["x"].get<int>(), 1125);
    } else {
      const size_t moves = rig.ports.named("move_pet_window").size();
      rig.run(rig.scene->stateStartTime() + 1599 - rig.ports.scene);
      EXPECT_EQ(rig.state(), "climb");
      EXPECT_EQ(rig.ports.named("move_pet_window").size(), moves);  // the window holds still
      rig.run(1);
      EXPECT_EQ(rig.state(), "idle");  // and does not walk on
      EXPECT_TRUE(rig.scene->automaticBehaviorArmed());
    }
  }
}

TEST(Walk, CrawlNeverClimbs) {
  SceneRig rig;
  rig.ports.window.x = 1280 - 156 - 1;
  rig.scene->syncWindowBounds();
  rig.ports.randoms = {15.0 / 111, 0.9};
  rig.run(10'000);
  ASSERT_EQ(rig.state(), "crawl");
  rig.ports.defaultRandom = 0;
  rig.run(300);
  EXPECT_EQ(rig.state(), "crawl");
  EXPECT_EQ(rig.scene->walkDir(), -1);
}

TEST(Walk, AFailedMoveStopsAndRereadsTheBounds) {
  SceneRig rig;
  startWalk(rig, 0.9);
  rig.ports.failing["move_pet_window"] = "main window is unavailable";
  rig.run(100);
  EXPECT_EQ(rig.state(), "idle");
  EXPECT_EQ(rig.ports.warnings.front(), "[PetScene] walk window move failed: main window is unavailable");
  EXPECT_TRUE(rig.scene->windowBoundsReady());  // the re-read worked
  EXPECT_TRUE(rig.scene->automaticBehaviorArmed());
}

TEST(Walk, APackageWithoutWalkGoesOnWithItsNextBehaviour) {
  PreparedPetPackage p = testing::shippedPackage();
  p.manifest.states.erase("walk");
  p.manifest.states.erase("crawl");
  SceneRig rig(p);
  rig.ports.randoms = {0.01};
  rig.run(10'000);
  EXPECT_EQ(rig.state(), "idle");
  EXPECT_TRUE(rig.scene->automaticBehaviorArmed());
}

TEST(SizePresets, CanvasScaleAndExactlyTheCommandsOfAChange) {
  struct Case {
    std::string preset;
    double canvas, scale;
    bool resized;
  } cases[] = {{"M", 176, 0.3125, false}, {"L", 208, 0.375, true}, {"S", 144, 0.25, true}, {"XL", 176, 160.0 / 512, false}};
  for (const Case& c : cases) {
    SceneRig rig(testing::shippedPackage(), false);
    rig.ports.preset = c.preset;
    ASSERT_TRUE(rig.scene->create().ok());
    rig.ports.settle();
    EXPECT_EQ(rig.scene->canvasW(), c.canvas) << c.preset;
    EXPECT_DOUBLE_EQ(rig.scene->spriteScale(), c.scale) << c.preset;
    const auto resizes = rig.ports.named("resize_pet_window");
    ASSERT_EQ(resizes.size(), c.resized ? 1u : 0u) << c.preset;
    if (c.resized) {
      const int edge = static_cast<int>(c.canvas);
      EXPECT_EQ(resizes[0].args, (Json{{"width", edge}, {"height", edge}}));
      // The resize is followed by a persisting sync that reads the new size.
      const auto& all = rig.ports.invocations;
      auto resize = std::find_if(all.begin(), all.end(), [](const auto& i) { return i.name == "resize_pet_window"; });
      EXPECT_TRUE(std::any_of(resize, all.end(), [](const auto& i) { return i.name == "get_window_bounds"; }));
      EXPECT_EQ(rig.scene->windowMirror().winW, edge);
    }
    EXPECT_TRUE(rig.ports.named("set_cursor_passthrough").empty());
  }
}

TEST(SizePresets, SettingsChangedResizesLiveAndPlacesTheSprite) {
  SceneRig rig;
  rig.ports.emit("settings-changed", Json{{"sizePreset", "L"}});
  rig.ports.settle();
  EXPECT_EQ(rig.ports.preset, "L");
  EXPECT_EQ(rig.scene->canvasW(), 208);
  const SceneView v = rig.scene->view();
  EXPECT_DOUBLE_EQ(v.spriteX, 104);
  EXPECT_DOUBLE_EQ(v.spriteY, 200 - (496 - 256) * 0.375);
  EXPECT_DOUBLE_EQ(v.shadowW, 0.74 * 192);
  EXPECT_EQ(rig.ports.named("resize_pet_window").size(), 1u);
  // A language change is not the pet's business; an empty preset is ignored.
  rig.ports.emit("settings-changed", Json{{"languagePreference", "en"}});
  rig.ports.emit("settings-changed", Json{{"sizePreset", ""}});
  rig.ports.settle();
  EXPECT_EQ(rig.ports.named("resize_pet_window").size(), 1u);
}

TEST(Position, ARestoreThatFailsIsLoggedAndLeavesThePetStill) {
  struct Case {
    const char* name;
    std::string loadError;
    std::map<std::string, std::string> failing;
    const char* warning;
  } cases[] = {
      {"reading the remembered place", "preferences unreadable", {}, "[PetScene] position restore failed: preferences unreadable"},
      {"placing the window", "", {{"set_pet_window_position", "no window"}}, "[PetScene] position restore failed: no window"},
  };
  for (const Case& c : cases) {
    SceneRig rig(testing::shippedPackage(), false);
    rig.ports.stored = RememberedPosition{300, 200};
    rig.ports.loadError = c.loadError;
    rig.ports.failing = c.failing;
    ASSERT_TRUE(rig.scene->create().ok());
    rig.run(200'000);
    EXPECT_EQ(rig.ports.warnings, std::vector<std::string>{c.warning}) << c.name;
    EXPECT_FALSE(rig.scene->windowBoundsReady()) << c.name;
    EXPECT_EQ(rig.state(), "idle") << c.name;  // no behaviour, no sleep
    EXPECT_TRUE(rig.ports.named("move_pet_window").empty()) << c.name;
  }
}

TEST(SizePresets, AFailedResizeIsLoggedAndTheBoundsAreReadAnyway) {
  SceneRig rig;
  rig.ports.failing["resize_pet_window"] = "no window";
  const size_t reads = rig.ports.named("get_window_bounds").size();
  rig.ports.setSizePreset("L");
  rig.ports.settle();
  EXPECT_EQ(rig.scene->canvasW(), 208);
  EXPECT_EQ(rig.ports.warnings, std::vector<std::string>{"[PetScene] resize_pet_window failed: no window"});
  EXPECT_EQ(rig.ports.named("get_window_bounds").size(), reads + 1);
  EXPECT_TRUE(rig.scene->windowBoundsReady());
}

TEST(Position, RestoredAtCreationAndRememberedBySyncs) {
  SceneRig rig(testing::shippedPackage(), false);
  rig.ports.stored = RememberedPosition{300.4, 200.6};
  ASSERT_TRUE(rig.scene->create().ok());
  rig.ports.settle();
  const auto placed = rig.ports.named("set_pet_window_position");
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].args, (Json{{"x", 300}, {"y", 201}}));
  EXPECT_TRUE(rig.scene->windowBoundsReady());
  EXPECT_EQ(rig.scene->windowMirror().winX, 300);
  EXPECT_EQ(rig.ports.stored->y, 201);

  SceneRig detached(testing::shippedPackage(), false);
  detached.ports.shell = false;
  ASSERT_TRUE(detached.scene->create().ok());
  detached.ports.settle();
  EXPECT_TRUE(detached.scene->windowBoundsReady());  // no core: behaves as placed
  EXPECT_EQ(detached.ports.positionWrites, 0);
}

}  // namespace
}  // namespace tibbly::ui::scene
