// The code-drawn cat, checked at decisive pixels and through its per-state parameters.
#include "ui/pet/code_drawn_cat.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

namespace tibbly::ui {
namespace {

constexpr int kW = 512, kH = 560;
constexpr double kAnchorX = 256, kAnchorY = 540;

QImage render(const std::string& state, double t, int walkDir = 1) {
  QImage image(kW, kH, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter g(&image);
  drawCodeDrawnCat(g, {state, t, 1.0, walkDir, kAnchorX, kAnchorY});
  return image;
}

// Canvas pixel of a design point, for walkDir +1.
QColor at(const QImage& img, double x, double y) {
  return img.pixelColor(static_cast<int>(std::lround(kAnchorX + x)), static_cast<int>(std::lround(kAnchorY - y)));
}

const QColor kFur(0xF5, 0xEF, 0xE0);
const QColor kPupil(0x1A, 0x2A, 0x3A);

TEST(CodeDrawnCat, EyesOpenBlinkAndSleep) {
  EXPECT_EQ(at(render("idle", 500), -55, 382), kPupil) << "open eyes show the pupil";
  EXPECT_EQ(at(render("idle", 60), -55, 382), kFur) << "blink in the first 120 ms";
  EXPECT_EQ(at(render("idle", 3500 + 100), 55, 382), kFur) << "blink again every 3.5 s";
  EXPECT_EQ(at(render("idle", 3500 + 130), 55, 382), kPupil);
  EXPECT_EQ(at(render("sleep", 500), -55, 382), kFur) << "sleeping eyes are closed arcs";
  EXPECT_EQ(at(render("drag", 60), -55, 382), kPupil) << "wide eyes do not blink";
}

TEST(CodeDrawnCat, TypingLiftsOnePawAtATime) {
  // t = 100: sin(100/150) > 0 lifts the left paw; t = 550: sin(550/150) < 0 lifts the right one.
  const QImage left = render("type", 100);
  EXPECT_EQ(at(left, -66, 18).alpha(), 0) << "left paw lifted off the ground";
  EXPECT_EQ(at(left, -66, 58), kFur);
  EXPECT_EQ(at(left, 66, 18), kFur) << "right paw down";
  const QImage right = render("type", 550);
  EXPECT_EQ(at(right, -66, 18), kFur);
  EXPECT_EQ(at(right, 66, 18).alpha(), 0);
}

TEST(CodeDrawnCat, WalkingLeftMirrorsAboutTheGroundPoint) {
  const QImage right = render("walk", 1000, 1);
  const QImage left = render("walk", 1000, -1);
  // The tail's middle (its Bézier at 1/2) lies right of the body facing +1, left of it facing -1.
  const double v = std::sin(1000.0 / 350) * 0.7;
  const double tipX = (90 + 3 * (155 + 40 * v) + 3 * (162 + 70 * v) + 78 + 60 * v) / 8;
  const double tipY = (90 + 3 * 55 + 3 * 215 + 350) / 8.0;
  EXPECT_NE(at(right, tipX, tipY).alpha(), 0);
  EXPECT_NE(at(left, -tipX, tipY).alpha(), 0);
  EXPECT_EQ(at(left, tipX, tipY).alpha(), 0);
  // Away from the eyes (whose highlight is never mirrored) the two drawings are mirror images.
  int differing = 0, compared = 0;
  for (int y = 0; y < kH; y += 3) {
    if (std::abs(y - (kAnchorY - 382)) < 30) continue;
    for (int x = 1; x < kW; x += 3) {
      const int mx = static_cast<int>(2 * kAnchorX) - 1 - x;  // pixel centres mirror about the anchor
      if (mx < 0 || mx >= kW) continue;
      ++compared;
      if (std::abs(right.pixelColor(x, y).alpha() - left.pixelColor(mx, y).alpha()) > 64) ++differing;
    }
  }
  EXPECT_LT(differing, compared / 500) << differing << " of " << compared;
}

TEST(CodeDrawnCat, StateParameters) {
  // Sleep: tail at -0.6, breathing between -0.04 and +0.04 with a period of 2π × 2.2 s ≈ 13.8 s.
  auto sleep = codeDrawnCatParams("sleep", 2200 * M_PI / 2);
  EXPECT_DOUBLE_EQ(sleep.tailSwing, -0.6);
  EXPECT_NEAR(sleep.breathing, 0.04, 1e-12);
  EXPECT_NEAR(codeDrawnCatParams("sleep", 2200 * M_PI * 1.5).breathing, -0.04, 1e-12);
  EXPECT_EQ(sleep.eyes, CatEyes::Closed);
  // Typing: the paws alternate, each phase lasting π × 150 ms ≈ 0.47 s.
  auto a = codeDrawnCatParams("type", 150 * M_PI * 0.5);
  auto b = codeDrawnCatParams("type", 150 * M_PI * 1.5);
  EXPECT_EQ(a.leftPawLift, 40);
  EXPECT_EQ(a.rightPawLift, 0);
  EXPECT_EQ(b.leftPawLift, 0);
  EXPECT_EQ(b.rightPawLift, 40);
  EXPECT_EQ(a.eyes, CatEyes::Squint);
  EXPECT_EQ(codeDrawnCatParams("fall", 0).eyes, CatEyes::Cross);
  EXPECT_EQ(codeDrawnCatParams("drag", 0).eyes, CatEyes::Wide);
  EXPECT_DOUBLE_EQ(codeDrawnCatParams("walk", 350 * M_PI / 2).tailSwing, 0.7);
  EXPECT_DOUBLE_EQ(codeDrawnCatParams("drag", 200 * M_PI / 2).tailSwing, 0.5);
  EXPECT_DOUBLE_EQ(codeDrawnCatParams("idle", 900 * M_PI / 2).tailSwing, 0.4);
}

}  // namespace
}  // namespace tibbly::ui
