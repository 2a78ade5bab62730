// Points and pixels across screens with different scale factors, as X11 and macOS lay them out.
#include "shell/platform/screen_map.h"

#include <gtest/gtest.h>

namespace tibbly::platform {
namespace {

struct Origin {
  int32_t x, y;
  bool operator==(const Origin&) const = default;
};

std::vector<Origin> origins(std::vector<ScreenFrame> screens, PhysicalLayout layout) {
  assignPhysicalOrigins(screens, layout);
  std::vector<Origin> out;
  for (const auto& s : screens) out.push_back({s.physicalX, s.physicalY});
  return out;
}

ScreenFrame screen(int32_t x, int32_t y, int32_t w, int32_t h, double scale, bool primary = false) {
  ScreenFrame f;
  f.x = x;
  f.y = y;
  f.width = w;
  f.height = h;
  f.scale = scale;
  f.primary = primary;
  return f;
}

TEST(ScreenLayout, EdgesJoinedKeepsNeighboursTouchingInPixels) {
  struct Case {
    const char* what;
    std::vector<ScreenFrame> screens;
    std::vector<Origin> expected;
  };
  const Case cases[] = {
      {"2x laptop with a 1x monitor to its right",
       {screen(0, 0, 1440, 900, 2, true), screen(1440, 0, 1920, 1080, 1)},
       {{0, 0}, {2880, 0}}},
      {"1x primary with a 2x monitor to its left, lower by 100 points",
       {screen(0, 0, 1920, 1080, 1, true), screen(-1512, 100, 1512, 982, 2)},
       {{0, 0}, {-3024, 100}}},
      {"a 1x monitor above a 2x laptop, shifted right by 200 points",
       {screen(0, 0, 1440, 900, 2, true), screen(200, -1080, 1920, 1080, 1)},
       {{0, 0}, {400, -1080}}},
      {"a chain of three: each placed against the one before",
       {screen(0, 0, 1000, 800, 1, true), screen(1000, 0, 1000, 800, 2), screen(2000, 0, 500, 800, 1)},
       {{0, 0}, {1000, 0}, {3000, 0}}},
      {"a screen that touches none keeps its own scaled origin",
       {screen(0, 0, 1000, 800, 1, true), screen(3000, 3000, 100, 100, 2)},
       {{0, 0}, {6000, 6000}}},
      {"the primary need not be listed first",
       {screen(1440, 0, 1920, 1080, 1), screen(0, 0, 1440, 900, 2, true)},
       {{2880, 0}, {0, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(origins(c.screens, PhysicalLayout::EdgesJoined), c.expected) << c.what;
}

TEST(ScreenLayout, OriginsKeptIsX11sNativeSpace) {
  EXPECT_EQ(origins({screen(0, 0, 1280, 800, 2, true), screen(2560, 0, 1920, 1080, 1)}, PhysicalLayout::OriginsKept),
            (std::vector<Origin>{{0, 0}, {2560, 0}}));
}

TEST(ScreenMapping, EachPointScalesAroundItsOwnScreen) {
  std::vector<ScreenFrame> screens = {screen(0, 0, 1440, 900, 2, true), screen(1440, 0, 1920, 1080, 1)};
  assignPhysicalOrigins(screens, PhysicalLayout::EdgesJoined);
  struct Case {
    PointerPosition logical;
    PointerPosition physical;
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}},
      {{100.5, 20}, {201, 40}},
      {{1439, 899}, {2878, 1798}},
      {{1440, 0}, {2880, 0}},  // the left edge belongs to the right-hand screen
      {{2000, 500}, {3440, 500}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(logicalToPhysical(screens, c.logical), c.physical) << c.logical.x << "," << c.logical.y;
    EXPECT_EQ(physicalToLogical(screens, c.physical), c.logical) << c.physical.x << "," << c.physical.y;
  }
  // Off every screen: the primary one's scale applies.
  EXPECT_EQ(physicalToLogical(screens, {-100, -50}), (PointerPosition{-50, -25}));
  EXPECT_EQ(physicalToLogical({}, {7, 8}), (PointerPosition{7, 8})) << "no screens, no change";
}

}  // namespace
}  // namespace tibbly::platform
