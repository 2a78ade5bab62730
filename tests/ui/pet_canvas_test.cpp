// What the pet canvas paints: the sprite at its place, facing either way, from frames cut at the
// canvas's scale or (while those are cut) another one, over its ground shadow. Also built into the
// two-screen tests, where the canvas has two device pixels per point.
#include "ui/pet/pet_canvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

namespace tibbly::ui {
namespace {

const QColor kRed(255, 0, 0), kBlue(0, 0, 255);

// A 20 x 10 frame, red on its left half and blue on its right, loaded at `scale` display pixels
// per frame pixel.
std::shared_ptr<const LoadedAtlas> twoColourFrames(int scale) {
  auto atlas = std::make_shared<LoadedAtlas>();
  atlas->scale = scale;
  LoadedFrame f;
  f.width = 20;
  f.height = 10;
  f.mask.assign((20 * 10 + 7) / 8, 0xff);
  f.image = QImage(20 * scale, 10 * scale, QImage::Format_ARGB32_Premultiplied);
  f.image.fill(kBlue);
  for (int y = 0; y < f.image.height(); ++y) {
    for (int x = 0; x < 10 * scale; ++x) f.image.setPixelColor(x, y, kRed);
  }
  atlas->frames["f"] = std::move(f);
  return atlas;
}

scene::SceneView spriteAt(double x, double y, bool mirrored) {
  scene::SceneView v;
  v.canvasEdge = 100;
  v.frame = "f";
  v.spriteX = x;
  v.spriteY = y;
  v.mirrored = mirrored;
  return v;
}

QImage paint(PetCanvas& canvas, const scene::SceneView& view) {
  canvas.present(view, {});
  return canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The pixel at a canvas point (the middle of its device pixels).
QColor at(const QImage& img, double x, double y) {
  const double dpr = img.devicePixelRatio();
  return img.pixelColor(static_cast<int>((x + 0.5) * dpr), static_cast<int>((y + 0.5) * dpr));
}

TEST(PetCanvas, SpriteAtItsPlaceFacingEitherWayAtAnyCutScale) {
  struct Case {
    const char* name;
    bool exact;  // cut for this canvas, or frames of another scale drawn resampled
    bool mirrored;
    QColor left, right;
  };
  const Case cases[] = {
      {"exact, facing right", true, false, kRed, kBlue},
      {"exact, mirrored", true, true, kBlue, kRed},
      {"resampled, facing right", false, false, kRed, kBlue},
      {"resampled, mirrored", false, true, kBlue, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PetCanvas canvas(nullptr);
    canvas.resize(100, 100);
    const int dpr = static_cast<int>(canvas.devicePixelRatioF());
    canvas.setFrames(twoColourFrames(c.exact ? dpr : dpr + 1));
    // The frame spans x 40..59 and y 45..54 around (50, 50).
    const QImage img = paint(canvas, spriteAt(50, 50, c.mirrored));
    EXPECT_EQ(at(img, 40, 45), c.left);
    EXPECT_EQ(at(img, 48, 54), c.left);
    EXPECT_EQ(at(img, 51, 45), c.right);
    EXPECT_EQ(at(img, 59, 54), c.right);
    for (const QPoint outside : {QPoint(39, 50), QPoint(60, 50), QPoint(50, 44), QPoint(50, 55)}) {
      EXPECT_EQ(at(img, outside.x(), outside.y()).alpha(), 0) << outside.x() << "," << outside.y();
    }
  }
}

TEST(PetCanvas, ShadowUnderTheSpriteFollowsIt) {
  PetCanvas canvas(nullptr);
  canvas.resize(100, 100);
  canvas.setFrames(twoColourFrames(static_cast<int>(canvas.devicePixelRatioF())));
  scene::SceneView v = spriteAt(50, 50, false);
  v.shadowX = 50;
  v.shadowY = 80;
  v.shadowW = 40;
  v.shadowH = 10;
  v.shadowOpacity = 0.5;
  QImage img = paint(canvas, v);
  EXPECT_NEAR(at(img, 50, 80).alpha(), 128, 1) << "the shadow's middle";
  EXPECT_EQ(at(img, 50, 80).red(), 0);
  EXPECT_EQ(at(img, 50, 87).alpha(), 0) << "below the ellipse";
  EXPECT_EQ(at(img, 29, 80).alpha(), 0) << "left of the ellipse";
  EXPECT_EQ(at(img, 45, 50), kRed) << "the sprite over it";

  v.spriteX = 20;
  v.shadowX = 25;
  img = paint(canvas, v);
  EXPECT_EQ(at(img, 55, 50).alpha(), 0);
  EXPECT_EQ(at(img, 50, 80).alpha(), 0);
  EXPECT_NEAR(at(img, 25, 80).alpha(), 128, 1);
  EXPECT_EQ(at(img, 15, 50), kRed);
}

}  // namespace
}  // namespace tibbly::ui
