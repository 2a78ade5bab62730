// A fixed-size window shown on a screen that may be too small for it, or away from where it was.
#include "shell/platform/window_fit.h"

#include <gtest/gtest.h>

namespace tibbly::platform {
namespace {

struct FitCase {
  const char* name;
  WindowBox natural;
  WindowBox area;
  WindowBox expected;
};

TEST(WindowFit, WithinTheFreeAreaFrameIncluded) {
  const FrameExtents frame{2, 24, 2, 4};
  const MinimumSize minimum{320, 240};
  const FitCase cases[] = {
      {"fits: untouched", {400, 120, 480, 545}, {0, 0, 1280, 800}, {400, 120, 480, 545}},
      {"exactly fits", {2, 24, 480, 545}, {0, 0, 484, 573}, {2, 24, 480, 545}},
      {"one point too tall: shrinks by one", {2, 24, 480, 545}, {0, 0, 484, 572}, {2, 24, 480, 544}},
      {"a 600-point screen under a 30-point panel", {272, 40, 480, 545}, {0, 30, 1024, 570}, {272, 54, 480, 542}},
      {"below the bottom: moves up, keeps its size", {300, 500, 480, 545}, {0, 0, 1280, 800}, {300, 251, 480, 545}},
      {"title bar above the top: moves down", {300, 5, 480, 545}, {0, 0, 1280, 800}, {300, 24, 480, 545}},
      {"off the left edge", {-100, 100, 480, 300}, {0, 0, 1280, 800}, {2, 100, 480, 300}},
      {"off the right edge", {1000, 100, 480, 300}, {0, 0, 1280, 800}, {798, 100, 480, 300}},
      {"on a second monitor", {1500, 900, 480, 545}, {1280, 0, 1024, 768}, {1500, 219, 480, 545}},
      {"narrower than the window", {0, 24, 480, 300}, {0, 0, 400, 800}, {2, 24, 396, 300}},
      {"smaller than the minimum: the title bar stays reachable", {10, 300, 480, 545}, {0, 0, 640, 200},
       {10, 24, 480, 240}},
      {"no area known: untouched", {10, 300, 480, 545}, {0, 0, 0, 0}, {10, 300, 480, 545}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fitWindowInArea(c.natural, frame, c.area, minimum), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tibbly::platform
