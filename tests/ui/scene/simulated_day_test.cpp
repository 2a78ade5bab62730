// A whole day of the pet in accelerated time: typing bursts, clicks, mouse moves, size changes and
// the user away for hours. Every behaviour runs, sleep comes and goes, the body never leaves the
// monitor and nothing piles up.
#include <gtest/gtest.h>

#include <random>

#include "tests/ui/scene/scene_rig.h"
#include "ui/pet/scene/behaviour.h"

namespace tibbly::ui::scene {
namespace {

TEST(SimulatedDay, TwentyFourHours) {
  testing::SceneRig rig;
  std::mt19937 rng(20261216);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::mt19937 petRng(7);
  rig.ports.source = [&] { return std::uniform_real_distribution<double>(0, 1)(petRng); };
  std::set<std::string> seen;
  int sleeps = 0, wakes = 0;
  size_t timersAtHour[25] = {};
  double leftmostBody = 1e9, rightmostBody = -1e9;

  const double dayMs = 24 * 3600 * 1000.0;
  const double start = rig.ports.scene;
  const char* presets[] = {"S", "M", "L", "M"};
  int hour = 0;
  while (rig.ports.scene - start < dayMs) {
    const double r = uniform(rng);
    const double t = rig.ports.scene - start;
    const bool userAway = std::fmod(t, 6 * 3600e3) > 3 * 3600e3;  // three hours on, three away
    if (userAway || r < 0.5) {
      rig.run(30'000 + uniform(rng) * 200'000, false);
    } else if (r < 0.7) {
      for (int k = 0; k < 5 + static_cast<int>(uniform(rng) * 40); ++k) {
        rig.key();
        rig.run(80 + uniform(rng) * 400, false);
      }
    } else if (r < 0.85) {
      rig.click(uniform(rng) < 0.8 ? "Left" : "Right");
      rig.run(uniform(rng) * 3000, false);
    } else if (r < 0.97) {
      rig.move(uniform(rng) * 1280, uniform(rng) * 800);
      rig.run(uniform(rng) * 2000, false);
    } else {
      rig.ports.emit("settings-changed", Json{{"sizePreset", presets[static_cast<int>(uniform(rng) * 4)]}});
      rig.run(1000, false);
    }
    for (const std::string& s : rig.ports.states) seen.insert(s);
    for (size_t i = 1; i < rig.ports.states.size(); ++i) {
      if (rig.ports.states[i] == "sleep" && rig.ports.states[i - 1] != "sleep") ++sleeps;
      if (rig.ports.states[i] == "wake") ++wakes;
    }
    rig.ports.states.erase(rig.ports.states.begin(), rig.ports.states.end() - 1);
    const auto& w = rig.scene->windowMirror();
    const double ratio = w.winW / rig.scene->canvasW();
    leftmostBody = std::min(leftmostBody, w.winX + rig.scene->visibleWalkLeft() * ratio - w.screenX);
    rightmostBody = std::max(rightmostBody, w.winX + rig.scene->visibleWalkRight() * ratio - w.screenX);
    const int h = static_cast<int>((rig.ports.scene - start) / 3600e3);
    if (h > hour && h <= 24) {
      hour = h;
      timersAtHour[h] = rig.scene->pendingTimers();
    }
    ASSERT_EQ(rig.ports.warnings.size(), 0u) << rig.ports.warnings.front();
    rig.ports.invocations.clear();
  }
  for (const auto& b : automaticBehaviors) EXPECT_TRUE(seen.count(b.state)) << b.state;
  EXPECT_TRUE(seen.count("climb"));
  EXPECT_TRUE(seen.count("type"));
  EXPECT_TRUE(seen.count("idle_look"));
  EXPECT_GT(sleeps, 3);
  EXPECT_GT(wakes, 3);
  EXPECT_GE(leftmostBody, 0);
  EXPECT_LE(rightmostBody, 1280);
  for (int h = 1; h <= 24; ++h) EXPECT_LE(timersAtHour[h], 6u) << "hour " << h;
}

}  // namespace
}  // namespace tibbly::ui::scene
