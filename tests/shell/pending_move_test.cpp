// Where the pet window is between a move sent straight to the window system and its report.
#include "shell/platform/pending_move.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tibbly::platform {
namespace {

// One step of a story: at `atMs`, either a move asked for or a report, then what a walk's next step
// would take as the window's position (nullopt: whatever Qt says).
struct Step {
  enum Kind { Ask, Report, Look } kind;
  int64_t atMs;
  PhysicalPoint point;
  std::optional<PhysicalPoint> expected;
};

struct Story {
  const char* name;
  std::vector<Step> steps;
};

TEST(PendingMove, TheNextStepStartsWhereTheWindowWasAskedToBe) {
  using K = Step::Kind;
  const Story stories[] = {
      {"nothing asked: Qt's word", {{K::Look, 0, {}, std::nullopt}}},
      {"asked, not yet reported: the asked point",
       {{K::Ask, 0, {101, 50}, {{101, 50}}}, {K::Look, 30, {}, {{101, 50}}}}},
      {"its report arrives: Qt's word again", {{K::Ask, 0, {101, 50}, {{101, 50}}}, {K::Report, 5, {101, 50}, std::nullopt}}},
      {"two steps before the first report: the later one holds until its own report",
       {{K::Ask, 0, {101, 50}, {{101, 50}}},
        {K::Ask, 55, {102, 50}, {{102, 50}}},
        {K::Report, 56, {101, 50}, {{102, 50}}},
        {K::Report, 57, {102, 50}, std::nullopt}}},
      {"the window manager answers once for both: the last one",
       {{K::Ask, 0, {101, 50}, {{101, 50}}}, {K::Ask, 1, {102, 50}, {{102, 50}}}, {K::Report, 2, {102, 50}, std::nullopt}}},
      {"the window manager puts it elsewhere: its word, once every move is answered",
       {{K::Ask, 0, {2000, 50}, {{2000, 50}}}, {K::Report, 3, {1104, 50}, std::nullopt}}},
      {"a report with nothing asked changes nothing", {{K::Report, 0, {7, 7}, std::nullopt}}},
      {"no word at all: the asked point counts for just under a second",
       {{K::Ask, 0, {101, 50}, {{101, 50}}}, {K::Look, 999, {}, {{101, 50}}}, {K::Look, 1000, {}, std::nullopt}}},
      {"each step restarts that second",
       {{K::Ask, 0, {101, 50}, {{101, 50}}}, {K::Ask, 900, {102, 50}, {{102, 50}}}, {K::Look, 1899, {}, {{102, 50}}}}},
  };
  for (const Story& story : stories) {
    PendingMove pending;
    for (size_t i = 0; i < story.steps.size(); ++i) {
      const Step& s = story.steps[i];
      if (s.kind == K::Ask) pending.asked(s.point, s.atMs);
      if (s.kind == K::Report) pending.reported(s.point);
      EXPECT_EQ(pending.expected(s.atMs), s.expected) << story.name << ", step " << i;
    }
  }
}

TEST(PendingMove, ForgettingDropsTheAskedPoint) {
  PendingMove pending;
  pending.asked({10, 10}, 0);
  pending.forget();
  EXPECT_EQ(pending.expected(1), std::nullopt);
}

}  // namespace
}  // namespace tibbly::platform
