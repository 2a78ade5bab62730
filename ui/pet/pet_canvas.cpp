#include "ui/pet/pet_canvas.h"

#include <QDateTime>
#include <QEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "ui/pet/code_drawn_cat.h"

Q_LOGGING_CATEGORY(lcPetTiming, "tibbly.pet.timing")

namespace tibbly::ui {

namespace {
// For the start-up benchmark: when the process first showed a cat, in epoch ms.
void noteFirstCat() {
  static bool noted = false;
  if (noted) return;
  noted = true;
  qCDebug(lcPetTiming) << "first cat painted at" << QDateTime::currentMSecsSinceEpoch();
}
}  // namespace

PetCanvas::PetCanvas(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setObjectName("pet-canvas");
}

void PetCanvas::setFrames(std::shared_ptr<const LoadedAtlas> frames) {
  frames_ = std::move(frames);
  atlasUnavailable_ = false;
  update();
}

void PetCanvas::setAtlasUnavailable() {
  frames_.reset();
  atlasUnavailable_ = true;
  update();
}

const LoadedFrame* PetCanvas::frameFor(const scene::SceneView& v) const {
  if (!frames_) return nullptr;
  auto it = frames_->frames.find(v.frame);
  if (it == frames_->frames.end()) it = frames_->frames.begin();  // still loading: show what is there
  return it == frames_->frames.end() ? nullptr : &it->second;
}

// Where the frame's visible pixels land on the canvas, before mirroring.
static QRectF spriteRect(const scene::SceneView& v, const LoadedFrame& f, double atlasScale) {
  const double k = v.spriteScale / atlasScale;  // canvas pixels per loaded pixel
  const double left = v.spriteX - f.width * v.spriteScale / 2;
  const double top = v.spriteY - f.height * v.spriteScale / 2;
  return {left + f.offset.x() * k, top + f.offset.y() * k, f.image.width() * k, f.image.height() * k};
}

QRectF PetCanvas::contentRect(const scene::SceneView& v) const {
  QRectF r(v.shadowX - v.shadowW / 2, v.shadowY - v.shadowH / 2, v.shadowW, v.shadowH);
  if (!v.codeDrawn && !frames_ && !atlasUnavailable_) return r;
  const LoadedFrame* f = v.codeDrawn ? nullptr : frameFor(v);
  if (!f || f->image.isNull()) return rect();  // the code-drawn cat: the whole canvas
  QRectF s = spriteRect(v, *f, frames_->scale);
  if (v.mirrored) s.moveLeft(2 * v.spriteX - s.right());
  return r.united(s);
}

void PetCanvas::present(const scene::SceneView& view, const scene::CanvasRect& hoverArea) {
  hover_ = hoverArea;
  if (drawnOnce_ && view == view_) return;  // looks the same: no repaint
  const QRectF before = drawnOnce_ ? contentRect(view_) : QRectF(rect());
  view_ = view;
  drawnOnce_ = true;
  update(before.united(contentRect(view_)).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void PetCanvas::paintEvent(QPaintEvent* event) {
  ++paints_;
  QPainter g(this);
  g.setCompositionMode(QPainter::CompositionMode_Source);
  g.fillRect(event->rect(), Qt::transparent);
  g.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (!drawnOnce_) return;
  const scene::SceneView& v = view_;
  g.setRenderHint(QPainter::Antialiasing);
  if (v.shadowW > 0) {
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0, 0, 0, static_cast<int>(v.shadowOpacity * 255 + 0.5)));
    g.drawEllipse(QPointF(v.shadowX, v.shadowY), v.shadowW / 2, v.shadowH / 2);
  }
  const LoadedFrame* f = v.codeDrawn ? nullptr : frameFor(v);
  if (f) {
    if (f->image.isNull()) return;
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    if (v.mirrored) {
      g.translate(2 * v.spriteX, 0);
      g.scale(-1, 1);
    }
    g.drawImage(spriteRect(v, *f, frames_->scale), f->image);
    noteFirstCat();
    return;
  }
  if (!v.codeDrawn && !atlasUnavailable_) return;  // frames still loading
  // The code-drawn cat, also for a sprite package whose atlas cannot be loaded.
  CodeDrawnCatPose pose;
  pose.state = v.state;
  pose.elapsedMs = v.stateElapsedMs;
  pose.scale = v.codeDrawn ? v.petScale : v.spriteScale;
  pose.walkDir = v.walkDir;
  pose.anchorX = v.codeDrawn ? v.anchorX : v.spriteX;
  pose.anchorY = v.codeDrawn ? v.anchorY : v.canvasEdge - 8;
  drawCodeDrawnCat(g, pose);
  noteFirstCat();
}

void PetCanvas::mousePressEvent(QMouseEvent* event) {
  if (onPress) onPress(event);
}

void PetCanvas::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  const bool over = p.x() >= hover_.x && p.x() < hover_.x + hover_.width && p.y() >= hover_.y &&
                    p.y() < hover_.y + hover_.height;
  setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool PetCanvas::event(QEvent* event) {
  // Moved to a monitor with another scale factor: the frames are cut again to stay sharp.
  if (event->type() == QEvent::ScreenChangeInternal && onScreenChanged) {
    onScreenChanged();
  }
  return QWidget::event(event);
}

}  // namespace tibbly::ui
