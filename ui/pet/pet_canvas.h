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
  bool hasFrames() const { return frames_ != nullptr; }
  // Draws the view; `now` paints and flushes at once rather than from the event loop's next pass
  // (the frame driver's own ticks: one pass of the loop and a wake-up fewer per frame).
  void present(const scene::SceneView& view, const scene::CanvasRect& hoverArea, bool now = false);
  const scene::SceneView& shown() const { return view_; }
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
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  const LoadedFrame* frameFor(const scene::SceneView& v) const;
  QRectF contentRect(const scene::SceneView& v) const;
  void paintMenu(QPainter& g, const scene::SceneView& v) const;
  // The open menu's box and its labels' full extent.
  QRectF menuRect(const scene::SceneView& v) const;
  void updateCursor();
  // A frame in the backing store's format, mirrored when asked, kept for the frames drawn lately.
  const QImage& drawable(const std::string& name, const LoadedFrame& frame, bool mirrored);
  // The ground shadow, drawn once per size, opacity and sub-pixel place; where it goes, in device
  // pixels.
  const QImage& shadow(const scene::SceneView& v, QPoint& topLeft);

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
