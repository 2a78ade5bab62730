// Two screens side by side with different scale factors, from Qt's offscreen platform (which, as
// macOS, gives each screen's frame in points and its own pixel ratio).
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "shell/platform/qt/qt_coordinates.h"

namespace tibbly::platform::qt {
namespace {

TEST(TwoScreens, PointsAndPixelsMeetAtTheSharedEdge) {
  ASSERT_EQ(QGuiApplication::screens().size(), 2) << "run with the two-screen offscreen configuration";
  const auto frames = screenFrames(PhysicalLayout::EdgesJoined);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(frames[0].primary);
  EXPECT_EQ(frames[0].scale, 2.0);
  EXPECT_EQ(frames[1].scale, 1.0);
  EXPECT_EQ(QRect(frames[0].physicalX, frames[0].physicalY, frames[0].physicalWidth(), frames[0].physicalHeight()),
            QRect(0, 0, 2880, 1800));
  EXPECT_EQ(QRect(frames[1].physicalX, frames[1].physicalY, frames[1].physicalWidth(), frames[1].physicalHeight()),
            QRect(2880, 0, 1920, 1080))
      << "not (1440, 0): that would lie inside the laptop's pixels";

  struct Row {
    PointerPosition points;
    PointerPosition pixels;
  };
  const Row rows[] = {
      {{10, 20}, {20, 40}},
      {{1439.5, 899.5}, {2879, 1799}},
      {{1440, 0}, {2880, 0}},
      {{1441, 1}, {2881, 1}},
      {{3359, 1079}, {4799, 1079}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(logicalToPhysical(frames, r.points), r.pixels) << r.points.x << "," << r.points.y;
    EXPECT_EQ(physicalToLogical(frames, r.pixels), r.points) << r.pixels.x << "," << r.pixels.y;
  }
}

TEST(TwoScreens, OriginsKeptWhereTheNativeSpaceIsPixels) {
  const auto frames = screenFrames(PhysicalLayout::OriginsKept);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].physicalX, 1440);
  EXPECT_EQ(frames[0].physicalWidth(), 2880);
}

}  // namespace
}  // namespace tibbly::platform::qt

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TIBBLY_TWO_SCREENS_CONFIG);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
