// The behaviour engine driven by exact time: the weighted choice, the inactivity schedule, sleep,
// typing, glances at clicks, one-shots and their deadlines.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/scene/scene_rig.h"
#include "ui/pet/scene/behaviour.h"

namespace tibbly::ui::scene {
namespace {

using testing::SceneRig;

struct At {
  double x, y;
};

std::set<std::string> allStates() {
  std::set<std::string> s;
  for (const auto& [name, a] : testing::shippedManifest().states) s.insert(name);
  return s;
}

TEST(ChooseAutomaticBehavior, Table) {
  const double now = 1'000'000;
  std::map<std::string, double> allCooling;
  for (const auto& b : automaticBehaviors) allCooling[b.state] = now - 1;
  struct Case {
    const char* name;
    std::set<std::string> available;
    std::map<std::string, double> last;
    double random;
    std::string expected;
  } cases[] = {
      {"random 0 takes the first row", allStates(), {}, 0, "walk"},
      {"the clamp keeps 1 on the last row", allStates(), {}, 1.0, "knead"},
      {"just below 1 is the last row", allStates(), {}, 0.999999999, "knead"},
      {"negative random reads as 0", allStates(), {}, -3, "walk"},
      // walk 14 + crawl 6 = 20 of 111: 20/111 is the first point of idle_blink.
      {"a boundary belongs to the next row", allStates(), {}, 20.0 / 111 + 1e-12, "idle_blink"},
      // walk 14 + idle_look 14: 0.5 of 28 is exactly where walk's share ends.
      {"exactly on a boundary is the next row", {"idle", "idle_look"}, {}, 0.5, "idle_look"},
      {"everything cooling falls back to walk", allStates(), allCooling, 0.9, "walk"},
      {"walk cooling leaves the others", allStates(), {{"walk", now - 8999}}, 0, "crawl"},
      {"a cooldown that just ran out counts as cool", allStates(), {{"walk", now - 9000}}, 0, "walk"},
      {"the code-drawn cat can only walk", {"idle", "type", "walk", "sleep", "drag", "fall"}, {}, 0.99, "walk"},
      {"walk is offered even when the package lacks it", {"idle", "sit"}, {}, 0.1, "walk"},
      {"only what the package has", {"idle", "sit"}, {}, 0.9, "sit"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseAutomaticBehavior(c.available, c.last, now, c.random), c.expected) << c.name;
  }
}

// The behaviours in table order with the weight a user gets out of 111 and the cooldown after which
// each may come again.
struct Behaviour {
  const char* state;
  double weight, cooldownMs;
};
constexpr Behaviour kBehaviours[] = {{"walk", 14, 9000},       {"crawl", 6, 30000},  {"idle_blink", 10, 8000},
                                     {"idle_look", 14, 16000}, {"sit", 12, 18000},   {"stretch", 12, 24000},
                                     {"happy", 10, 28000},     {"eat", 5, 35000},    {"idle_groom", 11, 35000},
                                     {"roll", 8, 45000},       {"knead", 9, 40000}};

TEST(ChooseAutomaticBehavior, EachBehaviourOwnsItsShareOfTheRandomRange) {
  double before = 0;
  for (const Behaviour& b : kBehaviours) {
    const double from = before / 111, to = (before + b.weight) / 111;
    EXPECT_EQ(chooseAutomaticBehavior(allStates(), {}, 1e6, from + 1e-9), b.state) << "start of " << b.state;
    EXPECT_EQ(chooseAutomaticBehavior(allStates(), {}, 1e6, to - 1e-9), b.state) << "end of " << b.state;
    before += b.weight;
  }
}

TEST(ChooseAutomaticBehavior, EachCooldownEndsOnItsMillisecond) {
  // Everything else played a moment ago: the behaviour under test is the only one that may come,
  // and while it too is cooling the choice falls back to walk.
  const double now = 1e7;
  for (const Behaviour& b : kBehaviours) {
    std::map<std::string, double> last;
    for (const Behaviour& other : kBehaviours) last[other.state] = now - 1;
    last[b.state] = now - (b.cooldownMs - 1);
    EXPECT_EQ(chooseAutomaticBehavior(allStates(), last, now, 0.5), "walk") << b.state << " still cooling";
    last[b.state] = now - b.cooldownMs;
    EXPECT_EQ(chooseAutomaticBehavior(allStates(), last, now, 0.5), b.state) << b.state << " cool again";
  }
}

TEST(Inactivity, NothingIsArmedUntilTheWindowBoundsAreKnown) {
  SceneRig rig(testing::shippedPackage(), false);
  rig.ports.failing["get_window_bounds"] = "main window is unavailable";
  ASSERT_TRUE(rig.scene->create().ok());
  rig.run(200'000);
  EXPECT_FALSE(rig.scene->windowBoundsReady());
  EXPECT_FALSE(rig.scene->automaticBehaviorArmed());
  EXPECT_FALSE(rig.scene->sleepArmed());
  EXPECT_EQ(rig.state(), "idle");
  EXPECT_TRUE(rig.ports.named("move_pet_window").empty());
  EXPECT_EQ(rig.ports.warnings.front(), "[PetScene] window bounds sync failed: main window is unavailable");
}

TEST(Inactivity, LeftAloneThePetBehavesEveryTenSecondsAndSleepsAtTwoMinutes) {
  SceneRig rig;
  ASSERT_TRUE(rig.scene->windowBoundsReady());
  rig.ports.defaultRandom = 0.3;  // idle_look: a one-shot, no walking
  rig.run(9'999);
  EXPECT_EQ(rig.state(), "idle");
  rig.run(1);
  EXPECT_EQ(rig.state(), "idle_look");
  rig.run(1'200);  // its playback duration
  EXPECT_EQ(rig.state(), "idle");
  EXPECT_TRUE(rig.scene->automaticBehaviorArmed());
  rig.run(120'000 - 11'200 - 1);
  EXPECT_NE(rig.state(), "sleep_enter");
  rig.run(1);
  EXPECT_EQ(rig.state(), "sleep_enter");
  EXPECT_FALSE(rig.scene->automaticBehaviorArmed());
  rig.run(600);
  EXPECT_EQ(rig.state(), "sleep");
  rig.run(600'000);
  EXPECT_EQ(rig.state(), "sleep");  // nothing wakes it but the user

  rig.move(10, 10);
  EXPECT_EQ(rig.state(), "wake");
  rig.run(600);
  EXPECT_EQ(rig.state(), "idle");
  EXPECT_TRUE(rig.scene->automaticBehaviorArmed());
}

TEST(Typing, KeysEndAWalkKeepTypingAndReturnToIdleAfter700ms) {
  SceneRig rig;
  rig.ports.defaultRandom = 0.01;  // walk
  rig.run(10'000);
  rig.run(500);
  ASSERT_EQ(rig.state(), "walk");
  const size_t syncsBefore = rig.ports.named("get_window_bounds").size();
  const size_t movesBefore = rig.ports.named("move_pet_window").size();
  rig.key();
  EXPECT_EQ(rig.state(), "type");
  EXPECT_EQ(rig.scene->movementTimer(), 0);
  EXPECT_EQ(rig.ports.named("get_window_bounds").size(), syncsBefore + 1);
  EXPECT_EQ(rig.ports.named("move_pet_window").size(), movesBefore);
  // Keys 600 ms apart for five minutes: typing all along, never asleep, no behaviour.
  for (int i = 0; i < 500; ++i) {
    rig.run(600);
    EXPECT_EQ(rig.state(), "type");
    rig.key();
  }
  EXPECT_EQ(std::count(rig.ports.states.begin(), rig.ports.states.end(), "type"), 1);
  EXPECT_EQ(rig.ports.named("move_pet_window").size(), movesBefore);
  rig.run(699);
  EXPECT_EQ(rig.state(), "type");
  rig.run(1);
  EXPECT_EQ(rig.state(), "idle");
  EXPECT_TRUE(rig.scene->automaticBehaviorArmed());
  EXPECT_TRUE(rig.scene->sleepArmed());
}

TEST(Typing, WakesASleepingPetWithoutTheWakeAnimation) {
  SceneRig rig;
  rig.ports.defaultRandom = 0.3;
  rig.run(121'000);
  ASSERT_EQ(rig.state(), "sleep");
  rig.key();
  EXPECT_EQ(rig.state(), "type");
  EXPECT_EQ(std::count(rig.ports.states.begin(), rig.ports.states.end(), "wake"), 0);
}

TEST(GlobalClicks, GlancesAreGatedBy1500ms) {
  // The gap counts from the first glance, which comes 50 ms after its click.
  struct Case {
    double gapMs;
    int glances;
  } cases[] = {{1000, 1}, {1499, 1}, {1549, 1}, {1550, 2}, {1600, 2}};
  for (const Case& c : cases) {
    SceneRig rig;
    rig.click();
    rig.run(c.gapMs, false);  // whole milliseconds: the limit is met exactly
    rig.click();
    rig.run(3000);
    EXPECT_EQ(std::count(rig.ports.states.begin(), rig.ports.states.end(), "idle_look"), c.glances) << c.gapMs;
  }
}

TEST(GlobalClicks, TheGlanceIsDroppedWhenThePetIsBusyWhenItIsDue) {
  // `before` runs before the click, `meanwhile` within the glance's 50 ms.
  const At body = {88, 94.25};
  struct Case {
    const char* name;
    std::function<void(SceneRig&)> before, meanwhile;
    bool glances;
  } cases[] = {
      {"nothing", [](SceneRig&) {}, [](SceneRig&) {}, true},
      {"the click was a press on the pet", [](SceneRig&) {},
       [&](SceneRig& r) { r.scene->onCanvasMouseDown(body.x, body.y, 0); }, false},
      {"a walk",
       [](SceneRig& r) {
         r.ports.randoms = {0.01, 0.9};
         r.run(10'000);
       },
       [](SceneRig&) {}, false},
      {"a crawl",
       [](SceneRig& r) {
         r.ports.randoms = {15.0 / 111, 0.9};
         r.run(10'000);
       },
       [](SceneRig&) {}, false},
      {"petting", [](SceneRig& r) { r.scene->setAnim("petting"); }, [](SceneRig&) {}, false},
      {"a drag starts", [](SceneRig&) {},
       [&](SceneRig& r) {
         r.scene->onCanvasMouseDown(body.x, body.y, 0);
         r.scene->onDocumentMouseMove(body.x + 30, body.y);
       },
       false},
      {"feeding starts", [](SceneRig&) {}, [](SceneRig& r) { r.scene->feedPet(); }, false},
      {"tease mode starts", [](SceneRig&) {}, [](SceneRig& r) { r.scene->enterTeaseMode(); }, false},
  };
  for (const Case& c : cases) {
    SceneRig rig;
    c.before(rig);
    rig.click();
    rig.run(10);
    c.meanwhile(rig);
    rig.run(40);
    EXPECT_EQ(std::count(rig.ports.states.begin(), rig.ports.states.end(), "idle_look"), c.glances ? 1 : 0) << c.name;
  }
}

TEST(GlobalClicks, TheGlanceWaits50msAndReturnsAfterItsPlayback) {
  SceneRig rig;
  rig.click();
  rig.run(49);
  EXPECT_EQ(rig.state(), "idle");
  rig.run(1);
  EXPECT_EQ(rig.state(), "idle_look");
  rig.run(1199);
  EXPECT_EQ(rig.state(), "idle_look");
  rig.run(1);
  EXPECT_EQ(rig.state(), "idle");
}

TEST(GlobalClicks, RightClickResetsButNeitherGlancesNorWakes) {
  SceneRig rig;
  rig.ports.defaultRandom = 0.3;
  rig.run(5'000);
  rig.click("Right");
  rig.run(9'999);  // the schedule restarted at the click
  EXPECT_EQ(rig.state(), "idle");
  EXPECT_EQ(std::count(rig.ports.states.begin(), rig.ports.states.end(), "idle_look"), 0);
  rig.run(200'000);
  ASSERT_EQ(rig.state(), "sleep");
  rig.click("Right");
  rig.run(100);
  EXPECT_EQ(rig.state(), "sleep");
  rig.click("Left");
  EXPECT_EQ(rig.state(), "wake");
}

TEST(GlobalClicks, AReleaseAnywherePostponesTheNextBehaviour) {
  SceneRig rig;
  rig.ports.defaultRandom = 0.3;  // idle_look
  rig.run(5'000);
  rig.deviceEvent("mouseRelease", "Left");
  rig.run(9'999);
  EXPECT_EQ(rig.state(), "idle");
  rig.run(1);
  EXPECT_EQ(rig.state(), "idle_look");
}

TEST(OneShots, EndOnTheirDeadlineAndAReplacedOneNeitherReturnsNorCompletes) {
  SceneRig rig;
  int completed = 0;
  rig.scene->playOneShotThen("happy", "idle", std::nullopt, [&] { ++completed; });
  EXPECT_EQ(rig.state(), "happy");
  rig.run(1099);  // animation duration 1100 ms
  EXPECT_EQ(rig.state(), "happy");
  EXPECT_EQ(*rig.scene->msUntilNextWake(), 1);  // woken exactly at the deadline, not a frame late
  rig.run(1);
  EXPECT_EQ(rig.state(), "idle");
  EXPECT_EQ(completed, 1);

  rig.scene->playOneShotThen("stretch", "idle", 1700, [&] { ++completed; });
  rig.run(500);
  rig.scene->setAnim("sit");
  rig.run(5000);
  EXPECT_EQ(rig.state(), "sit");
  EXPECT_EQ(completed, 1);
}

TEST(State, TheCodeDrawnCatIsRedrawnTwentyTimesASecond) {
  SceneRig rig(fallbackPetDefinition());
  rig.scene->setAnim("sleep");
  const double entered = rig.ports.scene;
  struct Case {
    double afterMs, shownMs;
  } cases[] = {{49, 0}, {50, 50}, {149, 100}, {150, 150}};
  for (const Case& c : cases) {
    rig.ports.scene = entered + c.afterMs;
    EXPECT_EQ(rig.scene->view().stateElapsedMs, c.shownMs) << c.afterMs;
  }
  EXPECT_EQ(*rig.scene->msUntilNextWake(), 50);  // at 150 ms: the next drawing is due at 200
}

TEST(State, AnimationFramesWakeTheSceneUntilAOneShotHoldsItsLastFrame) {
  SceneRig rig;
  EXPECT_NEAR(*rig.scene->msUntilNextWake(), 1000.0 / 6, 1e-9);  // idle loops at 6 frames a second
  rig.run(10'000 - 1, false);
  EXPECT_NEAR(*rig.scene->msUntilNextWake(), 1000.0 / 6 - std::fmod(9'999.0, 1000.0 / 6), 1e-6);
  rig.scene->setAnim("sit");  // 3 frames at 3 a second, then held
  EXPECT_NEAR(*rig.scene->msUntilNextWake(), 1, 1e-9);  // the automatic behaviour is due first
  rig.scene->clearAutomaticBehaviorTimer();
  EXPECT_NEAR(*rig.scene->msUntilNextWake(), 1000.0 / 3, 1e-9);
  rig.run(1000.0 / 3 * 2, false);
  EXPECT_EQ(rig.scene->view().frame, "sit_2");
  EXPECT_EQ(rig.scene->msUntilNextWake(true), rig.scene->msUntilNextWake(false));  // nothing more to draw
  // A one-shot of two frames still wakes the scene for its second one.
  rig.scene->setAnim("idle_blink");  // 2 frames at 8 a second
  EXPECT_NEAR(*rig.scene->msUntilNextWake(), 1000.0 / 8, 1e-9);
  rig.run(1000.0 / 8, false);
  EXPECT_EQ(rig.scene->view().frame, "idle_blink_1");
  EXPECT_EQ(rig.scene->msUntilNextWake(true), rig.scene->msUntilNextWake(false));
}

TEST(State, SetAnimKeepsAPlayingAnimationAndResolvesMissingStates) {
  SceneRig rig;
  rig.run(250);  // idle frame 1 of 4 at 6 fps
  const std::string frame = rig.scene->view().frame;
  EXPECT_EQ(frame, "idle_1");
  rig.scene->setAnim("idle");
  EXPECT_EQ(rig.scene->view().frame, frame);

  PreparedPetPackage codeDrawn = fallbackPetDefinition();
  SceneRig vector(codeDrawn);
  vector.scene->setAnim("petting_happy");  // -> happy -> idle
  EXPECT_EQ(vector.state(), "idle");
  vector.scene->setAnim("sleep_enter");
  EXPECT_EQ(vector.state(), "sleep");
}

TEST(Device, AccessFollowsTheListener) {
  SceneRig rig;
  EXPECT_EQ(rig.ports.deviceAccess, "unknown");
  rig.move(1, 1);
  EXPECT_EQ(rig.ports.deviceAccess, "active");
  rig.ports.emit("device-error", Json(nullptr));
  EXPECT_EQ(rig.ports.deviceAccess, "unavailable");

  SceneRig failing(testing::shippedPackage(), false);
  failing.ports.failing["start_device_listening"] = "unable to start input listener: no thread";
  ASSERT_TRUE(failing.scene->create().ok());
  failing.ports.settle();
  EXPECT_EQ(failing.ports.deviceAccess, "unavailable");
  EXPECT_EQ(failing.ports.warnings.back(), "[PetScene] device listener failed: unable to start input listener: no thread");
  EXPECT_TRUE(failing.ports.named("set_cursor_passthrough").empty());
}

TEST(Timers, ThoseDueTogetherRunInTheOrderTheyWereArmed) {
  // The later decision runs last, so it is the one on screen.
  Timers timers;
  std::vector<int> ran;
  timers.after(Clock::Scene, 0, 100, [&] { ran.push_back(1); });
  timers.after(Clock::Wall, 1000, 100, [&] { ran.push_back(2); });
  timers.after(Clock::Scene, 50, 50, [&] { ran.push_back(3); });
  timers.after(Clock::Scene, 0, 90, [&] { ran.push_back(0); });  // more overdue: first
  timers.runDue(100, 1100);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Cleanup, CancelsEverythingAndLateAnswersDoNothing) {
  SceneRig rig(testing::shippedPackage(), false);
  ASSERT_TRUE(rig.scene->create().ok());
  rig.scene->cleanup();
  rig.scene->cleanup();  // harmless twice
  rig.ports.settle();    // the restore chain answers after cleanup
  EXPECT_FALSE(rig.scene->windowBoundsReady());
  EXPECT_EQ(rig.scene->pendingTimers(), 0u);
  for (const auto& [event, handlers] : rig.ports.listeners) EXPECT_TRUE(handlers.empty()) << event;
  EXPECT_TRUE(rig.ports.stateSubscribers.empty());
  EXPECT_FALSE(rig.ports.groundsHandler) << "the windows' tops are no longer watched";
  EXPECT_FALSE(rig.scene->msUntilNextWake().has_value());
}

}  // namespace
}  // namespace tibbly::ui::scene
