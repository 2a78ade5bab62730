// Monitor changes: the pet is put back where a monitor shows its whole body, and a walk under way
// ends instead of steering by edges that are gone.
#include <gtest/gtest.h>

#include "tests/ui/scene/scene_rig.h"
#include "ui/pet/scene/placement.h"

namespace tibbly::ui::scene {
namespace {

using testing::FakePorts;
using testing::Invocation;
using testing::SceneRig;

// The shipped pet at preset M, scale 1: a 176 window whose body spans x 20.5-155.5 and runs from
// the hover area's top (25.5) down to the ground line (168).
constexpr PlacementRect kBody{20.5, 25.5, 135, 142.5};

PlacementMonitor mon(double x, double y, double w, double h, bool primary = false) { return {x, y, w, h, primary}; }

TEST(PlaceBackOnScreen, DecidesWhereTheWindowGoes) {
  const PlacementMonitor laptop = mon(0, 0, 1280, 800, true);
  const PlacementMonitor right = mon(1280, 0, 1920, 1080);
  struct Case {
    const char* name;
    PlacementRect window;
    std::vector<PlacementMonitor> monitors;
    std::optional<PlacementPoint> expected;
    PlacementRect body = kBody;
  } cases[] = {
      {"fully visible: stays", {300, 300, 176, 176}, {laptop}, std::nullopt},
      {"margins over the left edge, body on screen: stays", {-20, 300, 176, 176}, {laptop}, std::nullopt},
      {"margin below the bottom edge, feet on screen: stays", {300, 632, 176, 176}, {laptop}, std::nullopt},
      {"body across two monitors: stays", {1200, 300, 176, 176}, {laptop, right}, std::nullopt},
      {"its monitor unplugged: onto the nearest, as little as it takes", {2000, 500, 176, 176}, {laptop},
       PlacementPoint{1104, 500}},
      {"resolution shrunk under it", {1064, 544, 176, 176}, {mon(0, 0, 1024, 600, true)}, PlacementPoint{848, 424}},
      {"scale doubled: window and body twice the size", {2300, 1300, 352, 352}, {mon(0, 0, 2560, 1600, true)},
       PlacementPoint{2208, 1248}, {41, 51, 270, 285}},
      {"old spot in a gap after a rearrangement: the nearest monitor", {1400, 200, 176, 176},
       {laptop, mon(1280, 900, 1920, 1080)}, PlacementPoint{1104, 200}},
      {"in a gap nearer the second monitor than the primary: the second", {1330, 200, 176, 176},
       {laptop, mon(1500, 0, 1920, 1080)}, PlacementPoint{1500, 200}},
      {"partly on two monitors, one gone: the one that shows most of it", {1200, 300, 176, 176}, {laptop},
       PlacementPoint{1104, 300}},
      {"the body mostly on the second: there", {1250, 300, 176, 176}, {mon(0, 0, 1280, 800, true), mon(1280, 0, 1920, 400)},
       PlacementPoint{1280, 224}},
      // The body's centre lies right below the edge the two monitors share.
      {"equally far from two: the primary", {-88, 900, 176, 176}, {mon(-1000, 0, 1000, 800), mon(0, 0, 1000, 800, true)},
       PlacementPoint{0, 624}},
      {"equally far, no primary among them: the first listed", {-88, 900, 176, 176},
       {mon(-1000, 0, 1000, 800), mon(0, 0, 1000, 800)}, PlacementPoint{-176, 624}},
      {"monitor smaller than the window: its top-left corner", {50, 50, 176, 176}, {mon(100, 100, 120, 90, true)},
       PlacementPoint{100, 100}},
      {"no monitors at all: nowhere to go", {5000, 5000, 176, 176}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placeBackOnScreen(c.window, c.body, c.monitors), c.expected) << c.name;
  }
  // A body of no size, no width or no height stands for the whole window.
  for (const PlacementRect body : {PlacementRect{}, PlacementRect{50, 40, 0, 100}, PlacementRect{50, 40, 100, 0}}) {
    EXPECT_EQ(placeBackOnScreen({-20, 300, 176, 176}, body, {laptop}), (PlacementPoint{0, 300}))
        << body.width << " x " << body.height;
  }
}

TEST(PlaceBackOnScreen, CoverageCountsEveryMonitorTogether) {
  const std::vector<PlacementMonitor> ell{mon(0, 0, 100, 100), mon(100, 0, 100, 50)};
  EXPECT_TRUE(coveredByMonitors({90, 10, 20, 30}, ell));
  EXPECT_FALSE(coveredByMonitors({90, 10, 20, 50}, ell)) << "the corner at (100..110, 50..60) is bare";
  EXPECT_FALSE(coveredByMonitors({-1, 10, 20, 20}, ell));
  EXPECT_TRUE(coveredByMonitors({0, 0, 200, 50}, ell)) << "right and bottom edges are exclusive, but reaching them is fine";
}

TEST(PlaceBackOnScreen, MonitorListFromTheCore) {
  auto list = monitorsFromJson(Json::parse(R"([{"x":0,"y":0,"width":10,"height":20,"primary":true},
                                               {"x":10,"y":0,"width":0,"height":20},
                                               {"x":0,"y":20,"width":10,"height":0}])"));
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 1u) << "a monitor of no size shows nothing";
  EXPECT_TRUE((*list)[0].primary);
  EXPECT_FALSE(monitorsFromJson(Json::object()).ok());
  EXPECT_EQ(monitorsFromJson(Json::parse(R"([{"x":0,"y":0,"width":10}])")).error(), "a monitor has no number height");
}

// A scene whose stand-in core has monitors; the window starts at `x, y`.
struct MonitorRig : SceneRig {
  MonitorRig(std::vector<FakePorts::Monitor> monitors, int x, int y) : SceneRig(testing::shippedPackage(), false) {
    ports.monitors = std::move(monitors);
    ports.window.x = x;
    ports.window.y = y;
    EXPECT_TRUE(scene->create().ok());
    ports.settle();
    ports.invocations.clear();
  }
  std::vector<Invocation> placements() const { return ports.named("set_pet_window_position"); }
  bool placedBackLogged() const {
    return std::count(ports.traces.begin(), ports.traces.end(), "placed back on screen after a monitor change") > 0;
  }
};

FakePorts::Monitor fm(int32_t x, int32_t y, uint32_t w, uint32_t h, bool primary = false) {
  return {{x, y, w, h}, primary};
}

TEST(ScreensChanged, PutsThePetBackAndRemembersWhereItStands) {
  struct Case {
    const char* name;
    std::vector<FakePorts::Monitor> before, after;
    int x, y;
    uint32_t edgeAfter;  // the window's edge after the change (scale factor changes)
    std::optional<std::pair<int, int>> placedAt;
  } cases[] = {
      {"monitor removed", {fm(0, 0, 1280, 800, true), fm(1280, 0, 1920, 1080)}, {fm(0, 0, 1280, 800, true)}, 2000, 500,
       176, std::pair{1104, 500}},
      {"resolution shrunk", {fm(0, 0, 1280, 800, true)}, {fm(0, 0, 1024, 600, true)}, 1064, 544, 176,
       std::pair{848, 424}},
      {"scale changed", {fm(0, 0, 2560, 1600, true)}, {fm(0, 0, 2560, 1600, true)}, 2300, 1300, 352,
       std::pair{2208, 1248}},
      {"rearranged: the old spot is in a gap", {fm(0, 0, 1280, 800, true), fm(1280, 0, 1920, 1080)},
       {fm(0, 0, 1280, 800, true), fm(1280, 900, 1920, 1080)}, 1400, 200, 176, std::pair{1104, 200}},
      {"still fully visible: not moved", {fm(0, 0, 1280, 800, true)},
       {fm(0, 0, 1280, 800, true), fm(1280, 0, 1920, 1080)}, 300, 400, 176, std::nullopt},
  };
  for (const Case& c : cases) {
    MonitorRig rig(c.before, c.x, c.y);
    const int writesBefore = rig.ports.positionWrites;
    rig.ports.monitors = c.after;
    rig.ports.window.w = rig.ports.window.h = c.edgeAfter;
    rig.ports.window.scaleFactor = c.edgeAfter / 176.0;
    rig.scene->onScreensChanged();
    rig.ports.settle();
    const auto placed = rig.placements();
    if (!c.placedAt) {
      EXPECT_TRUE(placed.empty()) << c.name;
      EXPECT_FALSE(rig.placedBackLogged()) << c.name;
      EXPECT_EQ(rig.ports.window.x, c.x) << c.name;
      EXPECT_EQ(rig.ports.positionWrites, writesBefore) << c.name << ": nothing new to remember";
      continue;
    }
    ASSERT_EQ(placed.size(), 1u) << c.name;
    EXPECT_EQ(placed[0].args, (Json{{"x", c.placedAt->first}, {"y", c.placedAt->second}})) << c.name;
    EXPECT_EQ(rig.ports.window.x, c.placedAt->first) << c.name;
    EXPECT_EQ(rig.ports.window.y, c.placedAt->second) << c.name;
    EXPECT_TRUE(rig.placedBackLogged()) << c.name;
    ASSERT_TRUE(rig.ports.stored) << c.name;
    EXPECT_EQ(rig.ports.stored->x, c.placedAt->first) << c.name << ": the remembered position follows";
    EXPECT_EQ(rig.ports.stored->y, c.placedAt->second) << c.name;
    EXPECT_GT(rig.ports.positionWrites, writesBefore) << c.name;
    EXPECT_EQ(rig.scene->windowMirror().winX, c.placedAt->first) << c.name << ": the mirror is read back";
    EXPECT_EQ(rig.scene->windowMirror().screenW, c.after.front().frame.width) << c.name;
    EXPECT_TRUE(rig.ports.warnings.empty()) << c.name << ": " << rig.ports.warnings.front();
  }
}

// Starts an automatic walk to the right.
void walkRight(MonitorRig& rig) {
  rig.ports.randoms = {0.01, 0.9};  // walk, then its direction
  rig.run(10'000);
  ASSERT_EQ(rig.state(), "walk");
  rig.run(500);
}

TEST(ScreensChanged, AWalkWhoseSpotVanishesEnds) {
  MonitorRig rig({fm(0, 0, 1280, 800, true)}, 1000, 400);
  walkRight(rig);
  rig.ports.monitors = {fm(0, 0, 1024, 600, true)};
  rig.scene->onScreensChanged();
  rig.ports.settle();
  EXPECT_EQ(rig.state(), "idle") << "no walking on toward edges that are gone";
  EXPECT_EQ(rig.scene->movementTimer(), 0);
  ASSERT_EQ(rig.placements().size(), 1u);
  const size_t moves = rig.ports.named("move_pet_window").size();
  rig.run(1000);
  EXPECT_EQ(rig.ports.named("move_pet_window").size(), moves) << "no further step of the old walk";
  EXPECT_TRUE(rig.scene->automaticBehaviorArmed()) << "the next behaviour follows, as after any walk";
  EXPECT_EQ(rig.ports.window.x, 1024 - 176);
}

// Two changes close together: the first ends a walk, the second (arriving while the first is still
// placing the pet) finds it in view. The pet must not stand idle for good.
TEST(ScreensChanged, AWalkEndedByAnEarlierChangeResumesWhenTheNextFindsThePetInView) {
  MonitorRig rig({fm(0, 0, 1280, 800, true)}, 1000, 400);
  walkRight(rig);
  rig.ports.monitors = {fm(0, 0, 1024, 600, true)};
  rig.scene->onScreensChanged();
  // Answer until the first change has ended the walk and asked to place the window, no further.
  for (int i = 0; i < 100 && rig.placements().empty() && !rig.ports.pending.empty(); ++i) {
    auto next = std::move(rig.ports.pending.front());
    rig.ports.pending.pop_front();
    next();
  }
  ASSERT_EQ(rig.placements().size(), 1u);
  ASSERT_EQ(rig.state(), "idle");
  rig.ports.monitors = {fm(0, 0, 1600, 900, true)};  // the second change: room again
  rig.scene->onScreensChanged();
  rig.ports.settle();
  rig.run(1000);
  EXPECT_TRUE(rig.scene->automaticBehaviorArmed()) << "the next behaviour follows";
}

// A window manager that moves the standing pet along with the monitors: the next walk starts from
// where the window is, not from where it was.
TEST(ScreensChanged, AStandingPetLeftInViewReadsItsNewPlace) {
  MonitorRig rig({fm(0, 0, 1280, 800, true)}, 300, 400);
  rig.ports.window.x = 500;  // moved by someone else
  rig.ports.monitors = {fm(0, 0, 1600, 900, true)};
  rig.scene->onScreensChanged();
  rig.ports.settle();
  EXPECT_TRUE(rig.placements().empty());
  EXPECT_EQ(rig.scene->windowMirror().winX, 500);
}

TEST(ScreensChanged, AWalkStillInViewGoesOnBetweenTheNewEdges) {
  MonitorRig rig({fm(0, 0, 1280, 800, true)}, 1000, 400);
  walkRight(rig);
  rig.ports.monitors = {fm(0, 0, 1600, 900, true)};
  rig.scene->onScreensChanged();
  rig.ports.settle();
  EXPECT_EQ(rig.state(), "walk");
  EXPECT_TRUE(rig.placements().empty());
  EXPECT_EQ(rig.scene->windowMirror().screenW, 1600);
  rig.run(3000);
  EXPECT_GT(rig.ports.window.x, 1280 - 155.5) << "past where the old right edge turned it";
}

TEST(ScreensChanged, AClimbWhoseSpotVanishesEnds) {
  MonitorRig rig({fm(0, 0, 1280, 800, true)}, 1100, 400);
  rig.scene->enterEdgeClimb();
  ASSERT_EQ(rig.state(), "climb");
  rig.ports.monitors = {fm(0, 0, 1024, 600, true)};
  rig.scene->onScreensChanged();
  rig.ports.settle();
  EXPECT_EQ(rig.state(), "idle");
  rig.run(2000);
  EXPECT_TRUE(rig.scene->automaticBehaviorArmed()) << "the climb's own end reads the bounds back and goes on";
}

TEST(ScreensChanged, OnlyTheNewestOfABurstActs) {
  MonitorRig rig({fm(0, 0, 1280, 800, true), fm(1280, 0, 1920, 1080)}, 2000, 500);
  rig.ports.monitors = {fm(0, 0, 1280, 800, true), fm(1280, 0, 1024, 768)};
  rig.scene->onScreensChanged();
  rig.ports.monitors = {fm(0, 0, 1280, 800, true)};
  rig.scene->onScreensChanged();
  rig.ports.settle();
  ASSERT_EQ(rig.placements().size(), 1u);
  EXPECT_EQ(rig.placements()[0].args, (Json{{"x", 1104}, {"y", 500}}));
}

TEST(ScreensChanged, LeavesTheWindowAloneWhenItIsNotTheScenesToMove) {
  {
    // Without bounds the pet has not been placed yet.
    SceneRig rig(testing::shippedPackage(), false);
    rig.ports.boundsAnswerNull = true;
    ASSERT_TRUE(rig.scene->create().ok());
    rig.ports.settle();
    rig.ports.invocations.clear();
    rig.scene->onScreensChanged();
    rig.ports.settle();
    EXPECT_TRUE(rig.ports.invocations.empty());
  }
  {
    // Without the core there is no window to move.
    SceneRig rig(testing::shippedPackage(), false);
    rig.ports.shell = false;
    ASSERT_TRUE(rig.scene->create().ok());
    rig.ports.settle();
    rig.ports.invocations.clear();
    rig.scene->onScreensChanged();
    rig.ports.settle();
    EXPECT_TRUE(rig.ports.invocations.empty());
  }
}

TEST(ScreensChanged, TeaseModeIsPlacedButNotRemembered) {
  MonitorRig rig({fm(0, 0, 1280, 800, true), fm(1280, 0, 1920, 1080)}, 2000, 500);
  rig.scene->enterTeaseMode();
  rig.ports.settle();
  const int writes = rig.ports.positionWrites;
  rig.ports.monitors = {fm(0, 0, 1280, 800, true)};
  rig.scene->onScreensChanged();
  rig.ports.settle();
  ASSERT_EQ(rig.placements().size(), 1u);
  EXPECT_EQ(rig.ports.positionWrites, writes);
  EXPECT_EQ(rig.scene->windowMirror().winX, 1104) << "the chase goes on from the new place";
  EXPECT_TRUE(rig.scene->play().teaseMode);
}

TEST(ScreensChanged, FailuresAreLogged) {
  {
    // Without the monitors nothing is known: the walk goes on.
    MonitorRig rig({fm(0, 0, 1280, 800, true)}, 1000, 400);
    walkRight(rig);
    rig.ports.failing["list_monitors"] = "no screens";
    rig.scene->onScreensChanged();
    rig.ports.settle();
    EXPECT_EQ(rig.ports.warnings, (std::vector<std::string>{"[PetScene] monitor list failed: no screens"}));
    EXPECT_TRUE(rig.placements().empty());
    EXPECT_EQ(rig.state(), "walk");
  }
  {
    // A failed placement still ends the walk, reads the bounds back and goes on.
    MonitorRig rig({fm(0, 0, 1280, 800, true)}, 1000, 400);
    walkRight(rig);
    rig.ports.monitors = {fm(0, 0, 1024, 600, true)};
    rig.ports.failing["set_pet_window_position"] = "no window";
    rig.scene->onScreensChanged();
    rig.ports.settle();
    EXPECT_EQ(rig.ports.warnings,
              (std::vector<std::string>{"[PetScene] placing after a monitor change failed: no window"}));
    EXPECT_EQ(rig.state(), "idle");
    EXPECT_TRUE(rig.scene->automaticBehaviorArmed());
  }
  {
    // The window could not be read: the log says it was for the monitor change, the walk goes on.
    MonitorRig rig({fm(0, 0, 1280, 800, true)}, 1000, 400);
    walkRight(rig);
    rig.ports.failing["get_window_bounds"] = "no window";
    rig.scene->onScreensChanged();
    rig.ports.settle();
    EXPECT_EQ(rig.ports.warnings,
              (std::vector<std::string>{"[PetScene] reading the window after a monitor change failed: no window"}));
    EXPECT_TRUE(rig.placements().empty());
    EXPECT_EQ(rig.state(), "walk");
  }
}

}  // namespace
}  // namespace tibbly::ui::scene
