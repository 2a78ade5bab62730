// Moves, clamps, placement and resizing of the pet window on two monitors:
// A at (0, 0) 2560 x 1600 (primary) and B at (2560, 0) 1920 x 1080.
#include "core/geometry.h"

#include <gtest/gtest.h>

#include "shell/platform/dummy/dummy_platform.h"

namespace tibbly::core {
namespace {

using platform::PhysicalPoint;
using platform::PhysicalSize;
using platform::dummy::DummyPlatform;
using platform::dummy::DummyWindow;

const MonitorBounds kA{0, 0, 2560, 1600};
const MonitorBounds kB{2560, 0, 1920, 1080};

// The two monitors and a 416 x 416 pet window at (1000, 1100).
struct World {
  DummyPlatform dummy;
  platform::Platform p = dummy.platform();
  DummyWindow& pet = dummy.window("main");

  World() {
    dummy.screens.list = {kA, kB};
    dummy.screens.primary = 0;
    pet.position = {1000, 1100};
    pet.size = {416, 416};
  }
};

struct Geometry : ::testing::Test, World {};

TEST_F(Geometry, MovePetWindowClampsTheVisibleBodyToTheMonitor) {
  struct Case {
    int32_t x, left, right, expected;
  };
  const Case cases[] = {
      {-500, 100, 300, -100},  // minX = 0 - 100
      {2400, 100, 300, 2260},  // maxX = 2560 - 300
      {500, 100, 300, 500},
      {-500, -5, 300, 0},       // visibleLeft below 0 counts as 0
      {9000, 100, 9999, 2144},  // visibleRight above the width counts as the width: 2560 - 416
      {-500, 100, 50, -100},    // visibleRight below visibleLeft counts as visibleLeft
      {9000, 100, 50, 2460},    // ... on both sides: 2560 - 100
  };
  for (const auto& c : cases) {
    pet.position = {1000, 1100};
    auto x = move_pet_window(p, c.x, c.left, c.right);
    ASSERT_TRUE(x.ok()) << x.error();
    EXPECT_EQ(*x, c.expected) << "x=" << c.x << " left=" << c.left << " right=" << c.right;
    EXPECT_EQ(pet.position, (PhysicalPoint{c.expected, 1100})) << "y never changes";
  }
}

TEST_F(Geometry, MovePetWindowUsesTheMonitorOfTheCurrentPositionNotTheTarget) {
  pet.position = {3000, 100};  // on B
  auto x = move_pet_window(p, 100, 0, 416);
  ASSERT_TRUE(x.ok());
  EXPECT_EQ(*x, 2560);
}

TEST_F(Geometry, MovePetWindowErrors) {
  struct Case {
    const char* name;
    std::function<void(World&)> arrange;
    std::string error;
  };
  const Case cases[] = {
      {"no window", [](World& g) { g.dummy.windows.windows.clear(); }, "main window is unavailable"},
      {"position", [](World& g) { g.pet.failing = {"outerPosition"}; },
       "unable to read main window position: position unavailable"},
      {"size", [](World& g) { g.pet.failing = {"outerSize"}; }, "unable to read main window size: size unavailable"},
      {"no monitor",
       [](World& g) {
         g.pet.position = {-9000, -9000};
         g.dummy.screens.primary.reset();
       },
       "unable to resolve monitor for window position (-9000, -9000)"},
      {"move", [](World& g) { g.pet.failing = {"setPosition"}; }, "unable to move main window to x=500: move refused"},
      {"narrow monitor",
       [](World& g) {
         g.dummy.screens.list = {{0, 0, 100, 1600}};
         g.pet.position = {-150, 1100};
       },
       "unable to move main window: visible pet width 200 exceeds monitor width 100"},
  };
  for (const auto& c : cases) {
    World g;
    c.arrange(g);
    auto x = move_pet_window(g.p, 500, 100, 300);
    ASSERT_FALSE(x.ok()) << c.name;
    EXPECT_EQ(x.error(), c.error) << c.name;
  }
}

TEST_F(Geometry, MonitorChoiceUsesTheWindowCentreWithExclusiveRightAndBottomEdges) {
  // Centre x = x + 208. Exactly 2560 lies on B; 2559 on A.
  EXPECT_EQ(monitor_bounds_for_position(pet, dummy.screens, 2560 - 208, 0), kB);
  EXPECT_EQ(monitor_bounds_for_position(pet, dummy.screens, 2559 - 208, 0), kA);
  // Below B's bottom (centre y 1080) and right of A: on no monitor, so the primary one.
  EXPECT_EQ(monitor_bounds_for_position(pet, dummy.screens, 3000, 1080 - 208), kA);
  // Odd sizes truncate: a 5-wide window centres at x + 2.
  pet.size = {5, 5};
  EXPECT_EQ(monitor_bounds_for_position(pet, dummy.screens, 2557, 0), kA);
  EXPECT_EQ(monitor_bounds_for_position(pet, dummy.screens, 2558, 0), kB);
  // Nothing readable: none.
  pet.failing = {"outerSize"};
  EXPECT_FALSE(monitor_bounds_for_position(pet, dummy.screens, 0, 0));
  pet.failing.clear();
  dummy.screens.failMonitors = true;
  EXPECT_FALSE(monitor_bounds_for_position(pet, dummy.screens, 0, 0));
}

TEST_F(Geometry, SetPetWindowPositionKeepsTheWholeWindowOnOneMonitor) {
  struct Case {
    int32_t x, y;
    PhysicalPoint expected;
  };
  const Case cases[] = {
      {3000, -50, {3000, 0}},      // centre (3208, 158) on B
      {2400, -50, {2560, 0}},      // centre (2608, 158) on B: raised to B's left edge
      {-9000, 9000, {0, 1184}},    // on no monitor: the primary frame bounds it
      {2000, 1500, {2000, 1184}},  // bottom of A
  };
  for (const auto& c : cases) {
    set_pet_window_position(p, c.x, c.y);
    EXPECT_EQ(pet.position, c.expected) << c.x << "," << c.y;
  }
  // A window larger than its monitor is pinned to the monitor's left and top edges.
  pet.size = {3000, 2000};
  set_pet_window_position(p, 100, 100);
  EXPECT_EQ(pet.position, (PhysicalPoint{0, 0}));
}

TEST_F(Geometry, SetPetWindowPositionWithoutMonitorOrSizeMovesUnclamped) {
  dummy.screens.primary.reset();
  set_pet_window_position(p, -9000, -9000);
  EXPECT_EQ(pet.position, (PhysicalPoint{-9000, -9000}));
  dummy.screens.primary = 0;
  pet.failing = {"outerSize"};
  set_pet_window_position(p, 5000, 5000);
  EXPECT_EQ(pet.position, (PhysicalPoint{5000, 5000}));
  pet.failing = {"setPosition"};
  set_pet_window_position(p, 1, 1);  // a failed move is ignored
  dummy.windows.windows.clear();
  set_pet_window_position(p, 1, 1);  // so is a missing window
}

TEST_F(Geometry, ResizeKeepsTheBottomCentre) {
  pet.position = {1000, 800};
  pet.size = {352, 352};
  pet.scale = 2.0;
  ASSERT_TRUE(resize_pet_window(p, 208, 208).ok());
  EXPECT_EQ(pet.size, (PhysicalSize{416, 416}));
  EXPECT_EQ(pet.position, (PhysicalPoint{968, 736}));
}

TEST_F(Geometry, ResizeRoundsHalvesAwayFromZeroAndClampsToTheMonitor) {
  pet.scale = 1.5;
  pet.position = {0, 1600 - 300};
  pet.size = {300, 300};
  ASSERT_TRUE(resize_pet_window(p, 101, 101).ok());  // 151.5 -> 152
  EXPECT_EQ(pet.size, (PhysicalSize{152, 152}));
  // tx = 0 + 150 - 76 = 74; ty = 1300 + 300 - 152 = 1448.
  EXPECT_EQ(pet.position, (PhysicalPoint{74, 1448}));

  pet.scale = 1.0;
  pet.position = {2560 - 100, 0};  // centre on B
  pet.size = {100, 100};
  ASSERT_TRUE(resize_pet_window(p, 400, 400).ok());
  // (2310, -300): its centre (2510, -100) is on no monitor, so the primary A bounds it.
  EXPECT_EQ(pet.position, (PhysicalPoint{2160, 0}));
}

TEST_F(Geometry, ResizeErrorsAndAFailedScaleRead) {
  pet.failing = {"setInnerSize"};
  EXPECT_EQ(resize_pet_window(p, 1, 1).error(), "unable to resize main window: resize refused");
  pet.failing = {"setPosition"};
  auto r = resize_pet_window(p, 200, 200);
  EXPECT_EQ(r.error(), "unable to reposition main window after resize: move refused");
  EXPECT_EQ(pet.size, (PhysicalSize{200, 200})) << "resized even though the move failed";
  pet.failing = {"scaleFactor"};
  pet.scale = 3.0;  // the window itself still scales, but the core assumes 1.0
  pet.position = {1000, 800};
  pet.size = {300, 300};
  ASSERT_TRUE(resize_pet_window(p, 100, 100).ok());
  EXPECT_EQ(pet.position, (PhysicalPoint{1000 + 150 - 50, 800 + 300 - 100}));
  dummy.windows.windows.clear();
  EXPECT_EQ(resize_pet_window(p, 1, 1).error(), "main window is unavailable");
}

TEST_F(Geometry, WindowBounds) {
  pet.scale = 2.0;
  pet.position = {3000, 10};
  auto b = get_window_bounds(p);
  ASSERT_TRUE(b);
  EXPECT_EQ(toJson(*b).dump(),
            R"({"x":3000,"y":10,"w":416,"h":416,"screenX":2560,"screenY":0,"screenW":1920,"screenH":1080,"scaleFactor":2.0})");
  pet.failing = {"scaleFactor"};
  EXPECT_EQ(get_window_bounds(p)->scaleFactor, 1.0);
  pet.failing = {"outerPosition"};
  EXPECT_FALSE(get_window_bounds(p));
  pet.failing.clear();
  dummy.screens.failMonitors = true;
  EXPECT_FALSE(get_window_bounds(p));
  dummy.windows.windows.clear();
  EXPECT_FALSE(get_window_bounds(p));
}

TEST_F(Geometry, CursorPassthroughIgnoresFailuresAndMissingWindows) {
  set_cursor_passthrough(p, true);
  EXPECT_TRUE(pet.ignoreCursor);
  set_cursor_passthrough(p, false);
  EXPECT_FALSE(pet.ignoreCursor);
  pet.failing = {"setIgnoreCursorEvents"};
  set_cursor_passthrough(p, true);
  dummy.windows.windows.clear();
  set_cursor_passthrough(p, true);
}

TEST_F(Geometry, InitialPlacement) {
  pet.size = {352, 352};
  ASSERT_TRUE(place_initially(p).ok());
  EXPECT_EQ(pet.position, (PhysicalPoint{2168, 1168}));
  // No primary monitor: left where the platform put it.
  pet.position = {7, 7};
  dummy.screens.primary.reset();
  ASSERT_TRUE(place_initially(p).ok());
  EXPECT_EQ(pet.position, (PhysicalPoint{7, 7}));
  // A failed move is ignored; a size that cannot be read stops start-up.
  dummy.screens.primary = 0;
  pet.failing = {"setPosition"};
  EXPECT_TRUE(place_initially(p).ok());
  pet.failing = {"outerSize"};
  EXPECT_FALSE(place_initially(p).ok());
}

}  // namespace
}  // namespace tibbly::core
