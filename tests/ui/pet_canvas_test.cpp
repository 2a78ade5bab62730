// What the pet canvas paints: the sprite at its place, facing either way, from frames cut at the
// canvas's scale or (while those are cut) another one, over its ground shadow. Also built into the
// two-screen tests, where the canvas has two device pixels per point.
#include "ui/pet/pet_canvas.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPixmap>
#include <QRegion>

#include "ui/pet/scene/tease.h"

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

scene::SceneView menuAt(double x, double y, std::vector<std::string> labels) {
  scene::SceneView v;
  v.canvasEdge = 300;
  v.menuOpen = true;
  v.menuX = x;
  v.menuY = y;
  v.menuLabels = std::move(labels);
  return v;
}

void send(QWidget& w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, at, w.mapToGlobal(at), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &event);
}

// Records the areas the canvas repaints.
class PaintRecorder final : public QObject {
 public:
  QRegion painted;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
    return false;
  }
};

// A label longer than the menu is drawn whole, past the menu's right edge, and the area it
// reaches is repainted when the menu closes.
TEST(PetCanvas, MenuLabelsAreDrawnWholeAndRepaintedWhole) {
  const std::string label = "MMMMMMMMMMMMMMMMMMMMMMMM";  // far wider than the menu's 116
  const double width = QFontMetricsF([] {
                         QFont f("Courier");
                         f.setPixelSize(13);
                         return f;
                       }()).horizontalAdvance(QString::fromStdString(label));
  const double menuX = 2, menuY = 40;
  const double labelEnd = menuX + scene::kMenuLabelIndent + width;
  ASSERT_GT(labelEnd, menuX + scene::kMenuWidth + 20) << "the fixture's label must reach past the menu";

  PetCanvas canvas(nullptr);
  canvas.resize(300, 200);
  canvas.setFrames(twoColourFrames(static_cast<int>(canvas.devicePixelRatioF())));
  canvas.show();
  scene::SceneView open = menuAt(menuX, menuY, {label, "Feed"});
  open.frame = "f";  // the pet below the menu, so the menu and the pet alone span no wider than it
  open.spriteX = 30;
  open.spriteY = 180;
  const QImage img = paint(canvas, open);
  // Text pixels in the first item's row, right of the menu box.
  int inked = 0;
  const double rowTop = menuY + scene::kMenuItemInset, rowBottom = rowTop + scene::kMenuItemHeight;
  for (double x = menuX + scene::kMenuWidth + 2; x < labelEnd - 2; x += 1) {
    for (double y = rowTop; y < rowBottom; y += 1) {
      if (at(img, x, y).alpha() > 0) ++inked;
    }
  }
  EXPECT_GT(inked, 20) << "the label is cut at the menu's width";

  QCoreApplication::processEvents();  // the first, whole-canvas paint
  PaintRecorder recorder;
  canvas.installEventFilter(&recorder);
  scene::SceneView closed = open;
  closed.menuOpen = false;
  closed.menuLabels.clear();
  canvas.present(closed, {});
  QCoreApplication::processEvents();
  for (double x : {menuX + scene::kMenuWidth + 4, labelEnd - 3}) {
    EXPECT_TRUE(recorder.painted.contains(QPoint(static_cast<int>(x), static_cast<int>(rowTop + 15))))
        << "not repainted at x " << x;
  }
  EXPECT_FALSE(recorder.painted.contains(QPoint(290, 10))) << "only what changed is repainted";
  canvas.removeEventFilter(&recorder);
}

// The pointing hand over the pet's hitbox and over each item of an open menu, also where the
// menu reaches beyond the hitbox; the arrow everywhere else.
TEST(PetCanvas, PointingHandOverThePetAndEveryMenuItem) {
  const scene::CanvasRect hitbox{200, 150, 40, 30};
  const double mx = 10, my = 20;  // the menu, well away from the hitbox
  struct Case {
    const char* name;
    bool menuOpen;
    QPointF at;
    Qt::CursorShape expected;
  };
  const Case cases[] = {
      {"first item", true, {mx + 4, my + 4}, Qt::PointingHandCursor},
      {"first item, far edge", true, {mx + 4 + 107.5, my + 33.5}, Qt::PointingHandCursor},
      {"second item", true, {mx + 60, my + 4 + 30 + 15}, Qt::PointingHandCursor},
      {"menu's left margin", true, {mx + 2, my + 20}, Qt::ArrowCursor},
      {"menu's right margin", true, {mx + 4 + 108, my + 20}, Qt::ArrowCursor},
      {"below the last item", true, {mx + 60, my + 4 + 60}, Qt::ArrowCursor},
      {"where an item was, menu closed", false, {mx + 60, my + 20}, Qt::ArrowCursor},
      {"the pet, menu open", true, {210, 160}, Qt::PointingHandCursor},
      {"the pet, menu closed", false, {210, 160}, Qt::PointingHandCursor},
      {"empty canvas", false, {150, 10}, Qt::ArrowCursor},
  };
  PetCanvas canvas(nullptr);
  canvas.resize(300, 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene::SceneView v = menuAt(mx, my, {"a", "b"});
    v.menuOpen = c.menuOpen;
    canvas.present(v, hitbox);
    send(canvas, QEvent::MouseMove, c.at, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(canvas.cursor().shape(), c.expected);
  }
  // The menu opening under a resting pointer shows the hand at once, closing it the arrow.
  scene::SceneView v = menuAt(mx, my, {"a", "b"});
  v.menuOpen = false;
  canvas.present(v, hitbox);
  send(canvas, QEvent::MouseMove, {mx + 50, my + 10}, Qt::NoButton, Qt::NoButton);
  ASSERT_EQ(canvas.cursor().shape(), Qt::ArrowCursor);
  v.menuOpen = true;
  canvas.present(v, hitbox);
  EXPECT_EQ(canvas.cursor().shape(), Qt::PointingHandCursor);
  v.menuOpen = false;
  canvas.present(v, hitbox);
  EXPECT_EQ(canvas.cursor().shape(), Qt::ArrowCursor);
}

// Whichever button goes up ends what a press started, as the page's mouse-up does.
TEST(PetCanvas, EveryButtonsReleaseReachesTheScene) {
  PetCanvas canvas(nullptr);
  canvas.resize(100, 100);
  int releases = 0;
  canvas.onRelease = [&] { ++releases; };
  const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton};
  for (Qt::MouseButton b : buttons) {
    SCOPED_TRACE(static_cast<int>(b));
    const int before = releases;
    send(canvas, QEvent::MouseButtonRelease, {50, 50}, b, Qt::LeftButton);
    EXPECT_EQ(releases, before + 1);
  }
}

}  // namespace
}  // namespace tibbly::ui
