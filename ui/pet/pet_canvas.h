#pragma once
// The pet window's drawing surface: paints the scene's view (ground shadow, then the sprite frame or
// the code-drawn cat) and repaints only the rectangle that changed.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/platform/image_surface.h"
#include "ui/pet/atlas_loader.h"
#include "ui/pet/scene/pet_scene.h"

namespace tibbly::ui {

class PetCanvas final : public QWidget {
  Q_OBJECT
 public:
  explicit PetCanvas(QWidget* parent);

  // Frames to draw sprites with. Until they arrive nothing is drawn; when the atlas cannot be
  // loaded at all, the code-drawn cat stands in.
  void setFrames(std::shared_ptr<const LoadedAtlas> frames);
  void setAtlasUnavailable();
  // Where the window system keeps images for this window (null where it keeps none). Sprite frames
  // shown lately are kept there once drawn, and showing one again is a copy request instead of a
  // repaint and an upload.
  using SurfaceSource = std::function<std::unique_ptr<platform::ImageSurface>()>;
  void setImageSurface(SurfaceSource source);
  bool hasFrames() const { return frames_ != nullptr; }
  // Draws the view; `now` paints and flushes at once rather than from the event loop's next pass
  // (the frame driver's own ticks: one pass of the loop and a wake-up fewer per frame).
  void present(const scene::SceneView& view, const scene::CanvasRect& hoverArea, bool now = false);
  const scene::SceneView& shown() const { return view_; }
  // Times the canvas was drawn, by Qt or from a kept image.
  int paints() const { return paints_; }

  // Pointer input in canvas pixels; a press or right click the scene does not take is ignored.
  std::function<bool(QPointF, Qt::MouseButton)> onPress;
  std::function<void(QPointF, bool pressed)> onMove;
  std::function<void()> onRelease;
  std::function<bool(QPointF)> onContextMenu;
  std::function<void()> onScreenChanged;
  // Once, when this canvas first shows a cat (sprite or code-drawn).
  std::function<void()> onFirstCat;
  // Alpha of one frame pixel by the loaded hit masks: 255 where the art is visible, else 0.
  int frameAlphaAt(const std::string& frame, int x, int y) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  const LoadedFrame* frameFor(const scene::SceneView& v) const;
  // Everything in `area` (canvas pixels) made transparent, then the view drawn. `keptAt`: drawing
  // an image to keep, whose top left is this device pixel of the canvas.
  void paintScene(QPainter& g, const QRect& area, double dpr, std::optional<QPoint> keptAt = std::nullopt);
  // Shows the view from a kept image, keeping it first when it is new; false where Qt must paint
  // (no surface, the menu, the code-drawn cat, frames of another scale, the first drawing).
  bool showKept(const QRectF& before);
  platform::ImageSurface* surface();
  void dropKept();
  QRectF contentRect(const scene::SceneView& v) const;
  void paintMenu(QPainter& g, const scene::SceneView& v) const;
  // The open menu's box and its labels' full extent.
  QRectF menuRect(const scene::SceneView& v) const;
  void updateCursor();
  // A frame in the backing store's format, mirrored when asked, kept for the frames drawn lately.
  const QImage& drawable(const std::string& name, const LoadedFrame& frame, bool mirrored);
  // The same, made in one buffer used again for the next: valid until the next call.
  QImage convertedOnce(const LoadedFrame& frame, bool mirrored);
  // The ground shadow, drawn once per size, opacity and sub-pixel place; where it goes, in device
  // pixels.
  const QImage& shadow(const scene::SceneView& v, double dpr, QPoint& topLeft);

  std::shared_ptr<const LoadedAtlas> frames_;
  std::optional<QPointF> pointer_;  // the last pointer position over the canvas
  // The frames drawn lately, in the backing store's own format: frames are kept compact, but
  // blending that format costs a conversion on every paint.
  struct Drawable {
    std::string name;
    bool mirrored = false;
    QImage image;
  };
  std::vector<Drawable> drawable_;
  struct ShadowKey {
    double width = 0, height = 0, opacity = 0, dpr = 0, fracX = 0, fracY = 0;
    bool operator==(const ShadowKey&) const = default;
  };
  ShadowKey shadowKey_;
  // What a sprite view looks like: two views with the same key have the same pixels.
  struct LookKey {
    const LoadedFrame* frame = nullptr;
    bool mirrored = false;
    double spriteX = 0, spriteY = 0, spriteScale = 0;
    double shadowX = 0, shadowY = 0, shadowW = 0, shadowH = 0, shadowOpacity = 0, dpr = 0;
    bool operator==(const LookKey&) const = default;
  };
  struct Kept {
    LookKey key;
    uint32_t image = 0;
    QRect at;  // device pixels of the canvas
  };
  SurfaceSource surfaceSource_;
  std::unique_ptr<platform::ImageSurface> surface_;
  uint64_t surfaceRefused_ = 0;  // the native window that has no surface
  std::vector<Kept> kept_;       // the one shown last at the back
  size_t keptBytes_ = 0;
  // Where a new kept image is drawn, and its frame converted: used again for the next one, where
  // fresh blocks of this size are mapped and faulted in page by page, at more cost than the drawing.
  std::vector<uchar> lookPixels_, framePixels_;
  // The window shows a kept image that Qt's backing store does not have: an expose must not flush
  // the store's older pixels.
  bool qtBehind_ = false;
  QImage shadow_;
  scene::SceneView view_;
  scene::CanvasRect hover_;
  bool drawnOnce_ = false;
  bool catShown_ = false;
  void noteCatShown();
  bool atlasUnavailable_ = false;
  int paints_ = 0;
};

}  // namespace tibbly::ui
