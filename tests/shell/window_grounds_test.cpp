// Which parts of the other programs' window tops the pet may stand on, from windows stacked
// bottom to top.
#include "shell/platform/window_grounds.h"

#include <gtest/gtest.h>

#include "core/commands/grounds_commands.h"

namespace tibbly::platform {
namespace {

StackedWindow carrying(int32_t x, int32_t y, uint32_t w, uint32_t h) { return {{x, y, w, h}, true}; }
StackedWindow other(int32_t x, int32_t y, uint32_t w, uint32_t h) { return {{x, y, w, h}, false}; }

TEST(VisibleTopEdges, HigherWindowsCoverLowerTops) {
  struct Case {
    const char* name;
    std::vector<StackedWindow> bottomToTop;
    std::vector<TopEdge> tops;
  } cases[] = {
      {"no windows", {}, {}},
      {"one window", {carrying(100, 200, 300, 150)}, {{100, 400, 200}}},
      {"a window that cannot carry the pet", {other(100, 200, 300, 150)}, {}},
      {"an empty window", {carrying(100, 200, 0, 150), carrying(100, 200, 300, 0)}, {}},
      {"side by side", {carrying(0, 200, 100, 100), carrying(300, 250, 100, 100)}, {{0, 100, 200}, {300, 400, 250}}},
      {"covered in the middle by a higher one",
       {carrying(0, 200, 500, 300), carrying(100, 150, 200, 100)},
       {{0, 100, 200}, {300, 500, 200}, {100, 300, 150}}},
      {"a lower one does not cover a higher top",
       {carrying(100, 150, 200, 100), carrying(0, 200, 500, 300)},
       {{100, 300, 150}, {0, 500, 200}}},
      {"covered wholly", {carrying(100, 200, 100, 100), carrying(0, 100, 500, 300)}, {{0, 500, 100}}},
      {"a higher window ending just above the top covers nothing",
       {carrying(0, 200, 500, 100), carrying(100, 100, 100, 100)},
       {{0, 500, 200}, {100, 200, 100}}},
      {"a higher window starting on the top's row covers it",
       {carrying(0, 200, 500, 100), carrying(100, 200, 100, 100)},
       {{0, 100, 200}, {200, 500, 200}, {100, 200, 200}}},
      {"panels and our own windows hide nothing",
       {carrying(0, 200, 500, 100), other(0, 0, 1280, 800)},
       {{0, 500, 200}}},
      {"two higher windows cut it in three",
       {carrying(0, 200, 600, 100), carrying(100, 150, 100, 100), carrying(300, 180, 100, 100)},
       {{0, 100, 200}, {200, 300, 200}, {400, 600, 200}, {100, 200, 150}, {300, 400, 180}}},
      {"off the desktop's left", {carrying(-50, 10, 100, 100)}, {{-50, 50, 10}}},
  };
  for (const Case& c : cases) EXPECT_EQ(visibleTopEdges(c.bottomToTop), c.tops) << c.name;
}

TEST(VisibleTopEdges, TravelAsLeftRightAndY) {
  EXPECT_EQ(core::topEdgesToJson({{1, 2, 3}}).dump(), R"([{"left":1,"right":2,"y":3}])");
}

}  // namespace
}  // namespace tibbly::platform
