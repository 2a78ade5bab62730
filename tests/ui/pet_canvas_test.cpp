// What the pet canvas paints: the sprite at its place, facing either way, from frames cut at the
// canvas's scale or (while those are cut) another one, over its ground shadow. Also built into the
// two-screen tests, where the canvas has two device pixels per point.
#include "ui/pet/pet_canvas.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QExposeEvent>
#include <QPainter>
#include <QWindow>
#include <map>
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

// The window as the window system shows it when the canvas draws from kept images: cleared areas
// become transparent, a kept image replaces what is under it.
struct SurfaceWorld {
  QImage screen;  // device pixels of the canvas
  int keeps = 0, shows = 0;
  std::map<uint32_t, QImage> images;
  bool refuse = false;
};

class FakeSurface final : public platform::ImageSurface {
 public:
  FakeSurface(uint64_t window, SurfaceWorld& world) : window_(window), world_(world) {}
  uint64_t window() const override { return window_; }
  uint32_t keep(const uint8_t* pixels, int width, int height, int stride) override {
    if (world_.refuse) return 0;
    ++world_.keeps;
    world_.images[next_] = QImage(pixels, width, height, stride, QImage::Format_ARGB32_Premultiplied).copy();
    return next_++;
  }
  void drop(uint32_t image) override { EXPECT_EQ(world_.images.erase(image), 1u) << "dropped twice"; }
  void show(uint32_t image, int x, int y, std::span<const platform::PixelRect> clear) override {
    ++world_.shows;
    QPainter p(&world_.screen);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const auto& r : clear) p.fillRect(QRect(r.x, r.y, r.width, r.height), Qt::transparent);
    p.drawImage(x, y, world_.images.at(image));
  }

 private:
  uint64_t window_;
  SurfaceWorld& world_;
  uint32_t next_ = 1;
};

// What Qt paints for the canvas's current view, in device pixels.
QImage qtPainted(PetCanvas& canvas) {
  QImage img = canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(1);
  return img;
}

// A second frame, green, beside the two-colour one.
std::shared_ptr<const LoadedAtlas> framesWithGreen(int scale) {
  auto atlas = std::const_pointer_cast<LoadedAtlas>(twoColourFrames(scale));
  LoadedFrame g = atlas->frames.at("f");
  g.image.fill(QColor(0, 160, 0));
  atlas->frames["g"] = std::move(g);
  return atlas;
}

struct SurfaceRig {
  SurfaceWorld world;
  PetCanvas canvas{nullptr};
  int made = 0;
  explicit SurfaceRig(std::shared_ptr<const LoadedAtlas> frames) {
    canvas.resize(120, 100);
    canvas.setImageSurface([this]() -> std::unique_ptr<platform::ImageSurface> {
      ++made;
      return std::make_unique<FakeSurface>(static_cast<uint64_t>(canvas.winId()), world);
    });
    canvas.setFrames(std::move(frames));
    canvas.show();
  }
  // The first drawing is Qt's; the window shows it.
  void firstPaint(const scene::SceneView& v) {
    canvas.present(v, {});
    QCoreApplication::processEvents();
    world.screen = qtPainted(canvas);
  }
};

scene::SceneView shadowed(scene::SceneView v, double shadowX) {
  v.shadowX = shadowX;
  v.shadowY = 80;
  v.shadowW = 30;
  v.shadowH = 8;
  v.shadowOpacity = 0.4;
  return v;
}

// Frames the canvas has shown before are shown from kept images, each kept once, and the window then
// looks exactly as Qt would have painted it: the old place cleared, the shadow, the sprite facing
// either way.
TEST(PetCanvas, FramesShownAgainComeFromKeptImagesAndLookAsQtPaintsThem) {
  SurfaceRig rig(framesWithGreen(1));
  const int dpr = static_cast<int>(rig.canvas.devicePixelRatioF());
  if (dpr != 1) rig.canvas.setFrames(framesWithGreen(dpr));
  rig.firstPaint(spriteAt(40, 50, false));
  // An animation of four looks, played three times, then a move to a new place and back.
  std::vector<scene::SceneView> looks;
  for (const char* frame : {"f", "g"}) {
    for (bool mirrored : {false, true}) {
      scene::SceneView v = shadowed(spriteAt(50, 50, mirrored), 50);
      v.frame = frame;
      looks.push_back(v);
    }
  }
  std::vector<scene::SceneView> played;
  for (int round = 0; round < 3; ++round) played.insert(played.end(), looks.begin(), looks.end());
  played.push_back(shadowed(spriteAt(80, 40, false), 85));
  played.push_back(looks[1]);
  for (size_t i = 0; i < played.size(); ++i) {
    SCOPED_TRACE(i);
    const int shows = rig.world.shows;
    PaintRecorder recorder;
    rig.canvas.installEventFilter(&recorder);
    rig.canvas.present(played[i], {}, true);
    QCoreApplication::processEvents();
    rig.canvas.removeEventFilter(&recorder);
    ASSERT_EQ(rig.world.shows, shows + 1) << "not shown from a kept image";
    ASSERT_TRUE(recorder.painted.isEmpty()) << "Qt painted as well";
    ASSERT_TRUE(rig.world.screen == qtPainted(rig.canvas)) << "the window differs from Qt's painting";
  }
  EXPECT_EQ(rig.world.keeps, 5) << "each look kept once";
  EXPECT_EQ(rig.made, 1);
}

// What only Qt draws is left to Qt, also when the surface cannot keep an image; coming back to a
// kept frame, the window matches Qt's painting again.
TEST(PetCanvas, QtPaintsWhatIsNotAKeptSpriteFrame) {
  struct Case {
    const char* name;
    std::function<void(scene::SceneView&, SurfaceWorld&)> change;
  };
  const Case cases[] = {
      {"the menu open", [](scene::SceneView& v, SurfaceWorld&) {
         v.menuOpen = true;
         v.menuX = 4;
         v.menuY = 4;
         v.menuLabels = {"Feed"};
       }},
      {"the code-drawn cat", [](scene::SceneView& v, SurfaceWorld&) {
         v.codeDrawn = true;
         v.state = "idle";
         v.petScale = 1;
         v.anchorX = 60;
         v.anchorY = 90;
       }},
      {"frames of another scale", [](scene::SceneView& v, SurfaceWorld&) { v.spriteScale = 1.5; }},
      {"the surface keeps nothing", [](scene::SceneView& v, SurfaceWorld& w) {
         w.refuse = true;
         v.spriteX = 30;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfaceRig rig(twoColourFrames(static_cast<int>(QGuiApplication::primaryScreen()->devicePixelRatio())));
    const scene::SceneView base = spriteAt(50, 50, false);
    rig.firstPaint(base);
    scene::SceneView v = base;
    c.change(v, rig.world);
    const int shows = rig.world.shows;
    PaintRecorder recorder;
    rig.canvas.installEventFilter(&recorder);
    rig.canvas.present(v, {}, true);
    rig.canvas.removeEventFilter(&recorder);
    EXPECT_EQ(rig.world.shows, shows);
    EXPECT_FALSE(recorder.painted.isEmpty()) << "Qt did not paint it";
    // Qt's drawing reaches the window as it is.
    rig.world.screen = qtPainted(rig.canvas);
    rig.world.refuse = false;
    rig.canvas.present(base, {}, true);
    EXPECT_EQ(rig.world.shows, shows + 1);
    EXPECT_TRUE(rig.world.screen == qtPainted(rig.canvas));
  }
}

// New frames or a new canvas size: nothing kept for the old ones is shown again, and all of it is
// given back.
TEST(PetCanvas, KeptImagesGoWithTheFramesTheSizeAndTheWindowTheyWereMadeFor) {
  const int dpr = static_cast<int>(QGuiApplication::primaryScreen()->devicePixelRatio());
  SurfaceRig rig(framesWithGreen(dpr));
  rig.firstPaint(spriteAt(50, 50, false));
  scene::SceneView green = spriteAt(50, 50, false);
  green.frame = "g";
  rig.canvas.present(green, {}, true);
  rig.canvas.present(spriteAt(50, 50, false), {}, true);
  ASSERT_EQ(rig.world.images.size(), 2u);

  // Frames of another package under the same names.
  auto blue = twoColourFrames(dpr);
  std::const_pointer_cast<LoadedAtlas>(blue)->frames.at("f").image.fill(kBlue);
  rig.canvas.setFrames(blue);
  EXPECT_TRUE(rig.world.images.empty());
  QCoreApplication::processEvents();  // Qt paints the new frames first
  rig.world.screen = qtPainted(rig.canvas);
  rig.canvas.present(spriteAt(50, 51, false), {}, true);
  EXPECT_TRUE(rig.world.screen == qtPainted(rig.canvas)) << "an old frame came back";

  rig.canvas.resize(130, 100);
  EXPECT_TRUE(rig.world.images.empty());

  // Shown again at the new size: kept anew.
  QCoreApplication::processEvents();
  rig.world.screen = qtPainted(rig.canvas);
  rig.canvas.present(spriteAt(50, 50, false), {}, true);
  EXPECT_EQ(rig.world.images.size(), 1u);
  EXPECT_TRUE(rig.world.screen == qtPainted(rig.canvas));
}

// After kept images, an expose must not bring back the older pixels Qt's backing store holds: the
// whole canvas is repainted before Qt answers it.
TEST(PetCanvas, AnExposeAfterKeptImagesRepaintsTheWholeCanvas) {
  const int dpr = static_cast<int>(QGuiApplication::primaryScreen()->devicePixelRatio());
  SurfaceRig rig(twoColourFrames(dpr));
  rig.firstPaint(spriteAt(50, 50, false));
  rig.canvas.present(spriteAt(20, 30, true), {}, true);
  ASSERT_EQ(rig.world.shows, 1);
  PaintRecorder recorder;
  rig.canvas.installEventFilter(&recorder);
  QExposeEvent expose(QRegion(0, 0, 10, 10));
  QCoreApplication::sendEvent(rig.canvas.windowHandle(), &expose);
  QCoreApplication::processEvents();
  EXPECT_TRUE(recorder.painted.contains(rig.canvas.rect())) << recorder.painted.boundingRect().x();

  // Once Qt has it all, an expose asks nothing more.
  recorder.painted = QRegion();
  QCoreApplication::sendEvent(rig.canvas.windowHandle(), &expose);
  QCoreApplication::processEvents();
  EXPECT_FALSE(recorder.painted.contains(rig.canvas.rect()));
  rig.canvas.removeEventFilter(&recorder);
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
