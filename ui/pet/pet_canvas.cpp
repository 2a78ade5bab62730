#include "ui/pet/pet_canvas.h"

#include <QDateTime>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "ui/pet/code_drawn_cat.h"
#include "ui/pet/scene/tease.h"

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

QFont menuFont() {
  QFont font("Courier");
  font.setPixelSize(13);
  return font;
}

// Where item i's label is laid out: from the label indent, vertically centred on its item.
QRectF labelLine(const scene::SceneView& v, size_t i) {
  return {v.menuX + scene::kMenuLabelIndent,
          v.menuY + scene::kMenuItemInset + scene::kMenuItemHeight * static_cast<double>(i),
          scene::kMenuWidth - scene::kMenuLabelIndent - scene::kMenuItemInset, scene::kMenuItemHeight};
}

// Labels are drawn whole, also where a long one reaches past the menu's edge.
constexpr int kLabelFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip;

// Kept images: more than the frames of every animation a pet plays in a while, both ways round,
// and a bound on what they take in the window system.
constexpr size_t kKeptImages = 64;
constexpr size_t kKeptBytes = 8 * 1024 * 1024;

// Canvas pixels to the whole device pixels they touch.
QRect toDevice(const QRectF& r, double dpr) { return QRectF(r.topLeft() * dpr, r.size() * dpr).toAlignedRect(); }

// The same, with a pixel's margin for antialiased edges.
QRect deviceRect(const QRectF& r, double dpr) { return toDevice(r.adjusted(-1, -1, 1, 1), dpr); }

size_t bytesOf(const QRect& r) { return static_cast<size_t>(r.width()) * static_cast<size_t>(r.height()) * 4; }
}  // namespace

PetCanvas::PetCanvas(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setObjectName("pet-canvas");
}

void PetCanvas::setFrames(std::shared_ptr<const LoadedAtlas> frames) {
  dropKept();  // their keys name the frames they were drawn from
  frames_ = std::move(frames);
  drawable_.clear();
  atlasUnavailable_ = false;
  update();
}

void PetCanvas::setAtlasUnavailable() {
  dropKept();
  frames_.reset();
  drawable_.clear();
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

// Frames cut for this canvas's device pixels are blitted as they are; others are resampled.
static bool cutForScale(const QRectF& target, const LoadedFrame& f, double dpr) {
  return std::abs(target.width() * dpr - f.image.width()) < 0.01;
}

QRectF PetCanvas::contentRect(const scene::SceneView& v) const {
  QRectF r(v.shadowX - v.shadowW / 2, v.shadowY - v.shadowH / 2, v.shadowW, v.shadowH);
  if (v.menuOpen) r = r.united(menuRect(v));
  if (!v.codeDrawn && !frames_ && !atlasUnavailable_) return r;
  const LoadedFrame* f = v.codeDrawn ? nullptr : frameFor(v);
  if (!f || f->image.isNull()) return rect();  // the code-drawn cat: the whole canvas
  QRectF s = spriteRect(v, *f, frames_->scale);
  if (v.mirrored) s.moveLeft(2 * v.spriteX - s.right());
  return r.united(s);
}

QRectF PetCanvas::menuRect(const scene::SceneView& v) const {
  QRectF r(v.menuX - 1, v.menuY - 1, scene::kMenuWidth + 2, scene::kMenuHeight + 2);
  const QFontMetricsF metrics(menuFont());
  for (size_t i = 0; i < v.menuLabels.size(); ++i) {
    // A little more than the metrics say: antialiased edges and glyphs from fallback fonts.
    r = r.united(metrics.boundingRect(labelLine(v, i), kLabelFlags, QString::fromStdString(v.menuLabels[i]))
                     .adjusted(-2, -2, 2, 2));
  }
  return r;
}

void PetCanvas::present(const scene::SceneView& view, const scene::CanvasRect& hoverArea, bool now) {
  hover_ = hoverArea;
  if (drawnOnce_ && view == view_) {
    updateCursor();
    return;  // looks the same: no repaint
  }
  const QRectF before = drawnOnce_ ? contentRect(view_) : QRectF(rect());
  view_ = view;
  drawnOnce_ = true;
  updateCursor();
  if (showKept(before)) return;
  const QRect dirty = before.united(contentRect(view_)).toAlignedRect().adjusted(-1, -1, 1, 1);
  if (now) {
    repaint(dirty);
  } else {
    update(dirty);
  }
}

// Filling an antialiased ellipse on every frame costs more than all the rest of a resting frame;
// the shadow is drawn once, in device pixels.
const QImage& PetCanvas::shadow(const scene::SceneView& v, double dpr, QPoint& topLeft) {
  const double left = (v.shadowX - v.shadowW / 2) * dpr;
  const double top = (v.shadowY - v.shadowH / 2) * dpr;
  const double x0 = std::floor(left), y0 = std::floor(top);
  topLeft = QPoint(static_cast<int>(x0), static_cast<int>(y0));
  const ShadowKey key{v.shadowW, v.shadowH, v.shadowOpacity, dpr, left - x0, top - y0};
  if (key == shadowKey_ && !shadow_.isNull()) return shadow_;
  shadowKey_ = key;
  const double w = v.shadowW * dpr, h = v.shadowH * dpr;
  shadow_ = QImage(static_cast<int>(std::ceil(key.fracX + w)) + 1, static_cast<int>(std::ceil(key.fracY + h)) + 1,
                   QImage::Format_ARGB32_Premultiplied);
  shadow_.fill(Qt::transparent);
  QPainter p(&shadow_);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, static_cast<int>(v.shadowOpacity * 255 + 0.5)));
  p.drawEllipse(QPointF(key.fracX + w / 2, key.fracY + h / 2), w / 2, h / 2);
  return shadow_;
}

void PetCanvas::noteCatShown() {
  noteFirstCat();
  if (catShown_) return;
  catShown_ = true;
  if (onFirstCat) onFirstCat();
}

void PetCanvas::setImageSurface(SurfaceSource source) {
  dropKept();
  surface_.reset();
  surfaceRefused_ = 0;
  surfaceSource_ = std::move(source);
}

platform::ImageSurface* PetCanvas::surface() {
  if (!surfaceSource_) return nullptr;
  const uint64_t native = static_cast<uint64_t>(window()->internalWinId());
  if (native == 0) return nullptr;
  if (surface_ && surface_->window() == native) return surface_.get();
  if (surfaceRefused_ == native) return nullptr;
  // A native window made anew: what was kept for the old one goes with it.
  dropKept();
  surface_ = surfaceSource_();
  if (surface_ && surface_->window() != native) surface_.reset();
  if (!surface_) {
    surfaceRefused_ = native;
    return nullptr;
  }
  if (QWindow* handle = window()->windowHandle()) handle->installEventFilter(this);
  return surface_.get();
}

void PetCanvas::dropKept() {
  if (surface_) {
    for (const Kept& k : kept_) surface_->drop(k.image);
  }
  kept_.clear();
  keptBytes_ = 0;
}

bool PetCanvas::showKept(const QRectF& before) {
  const scene::SceneView& v = view_;
  if (!catShown_ || v.codeDrawn || v.menuOpen || !isVisible()) return false;
  const LoadedFrame* f = frameFor(v);
  if (!f || f->image.isNull()) return false;
  const double dpr = devicePixelRatioF();
  if (!cutForScale(spriteRect(v, *f, frames_->scale), *f, dpr)) return false;
  platform::ImageSurface* s = surface();
  if (!s) return false;
  const QRect canvas(QPoint(), (QSizeF(size()) * dpr).toSize());
  const LookKey key{f, v.mirrored, v.spriteX, v.spriteY, v.spriteScale, v.shadowX, v.shadowY,
                    v.shadowW, v.shadowH, v.shadowOpacity, dpr};
  auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.key == key; });
  if (it != kept_.end()) {
    std::rotate(it, it + 1, kept_.end());
  } else {
    const QRect at = deviceRect(contentRect(v), dpr).intersected(canvas);
    if (at.isEmpty()) return false;
    // Drawn over the look's own pixels only.
    const size_t bytes = bytesOf(at);
    if (lookPixels_.size() < bytes) lookPixels_.resize(bytes);
    QImage drawn(lookPixels_.data(), at.width(), at.height(), at.width() * 4, QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(dpr);
    {
      QPainter g(&drawn);
      paintScene(g, rect(), dpr, at.topLeft());
    }
    const uint32_t image = s->keep(drawn.constBits(), at.width(), at.height(), static_cast<int>(drawn.bytesPerLine()));
    if (image == 0) return false;
    while (!kept_.empty() && (kept_.size() >= kKeptImages || keptBytes_ + bytesOf(at) > kKeptBytes)) {
      s->drop(kept_.front().image);
      keptBytes_ -= bytesOf(kept_.front().at);
      kept_.erase(kept_.begin());
    }
    kept_.push_back({key, image, at});
    keptBytes_ += bytesOf(at);
  }
  const Kept& shown = kept_.back();
  // What the last drawing covered and this image does not is cleared, in the same flush.
  const QRegion stale = QRegion(deviceRect(before, dpr).intersected(canvas)) - QRegion(shown.at);
  const QPoint offset = (QPointF(mapTo(window(), QPoint())) * dpr).toPoint();
  std::vector<platform::PixelRect> clear;
  for (const QRect& r : stale) clear.push_back({r.x() + offset.x(), r.y() + offset.y(), r.width(), r.height()});
  s->show(shown.image, shown.at.x() + offset.x(), shown.at.y() + offset.y(), clear);
  ++paints_;
  qtBehind_ = true;
  return true;
}

void PetCanvas::resizeEvent(QResizeEvent* event) {
  dropKept();  // they were cut to the old canvas
  QWidget::resizeEvent(event);
}

bool PetCanvas::eventFilter(QObject* watched, QEvent* event) {
  // Qt answers an expose from its backing store; after kept images it repaints that first.
  if (event->type() == QEvent::Expose && qtBehind_) update();
  return QWidget::eventFilter(watched, event);
}

void PetCanvas::paintEvent(QPaintEvent* event) {
  ++paints_;
  if (event->rect().contains(rect())) qtBehind_ = false;
  QPainter g(this);
  paintScene(g, event->rect(), devicePixelRatioF());
}

void PetCanvas::paintScene(QPainter& g, const QRect& area, double dpr, std::optional<QPoint> keptAt) {
  const QPoint origin = keptAt.value_or(QPoint());
  const QTransform canvasPixels = QTransform::fromTranslate(-origin.x() / dpr, -origin.y() / dpr);
  // Whole device pixels and no transform first: Qt then copies and blends rows directly, where a
  // scaled, mirrored or smoothed draw goes through its generic path and hands its rows to helper
  // threads on every frame.
  g.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr) * canvasPixels);
  g.setCompositionMode(QPainter::CompositionMode_Source);
  g.fillRect(toDevice(area, dpr), Qt::transparent);
  g.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (!drawnOnce_) return;
  const scene::SceneView& v = view_;
  if (v.shadowW > 0) {
    QPoint at;
    const QImage& image = shadow(v, dpr, at);
    g.drawImage(at, image);
  }
  const LoadedFrame* f = v.codeDrawn ? nullptr : frameFor(v);
  const bool sprite = f && !f->image.isNull();
  const QRectF target = sprite ? spriteRect(v, *f, frames_->scale) : QRectF();
  const bool exact = sprite && cutForScale(target, *f, dpr);
  if (exact) {
    // Cut at this scale: a plain blit, mirrored beforehand when the cat faces the other way. A
    // kept image is drawn once: its frame need not stay converted.
    const QImage image = keptAt ? convertedOnce(*f, v.mirrored) : drawable(v.frame, *f, v.mirrored);
    const double left = std::round(target.x() * dpr);
    const double x = v.mirrored ? 2 * v.spriteX * dpr - left - image.width() : left;
    g.drawImage(QPoint(static_cast<int>(std::round(x)), static_cast<int>(std::round(target.y() * dpr))), image);
  }
  g.setWorldTransform(canvasPixels);
  g.setRenderHint(QPainter::Antialiasing);
  if (f) {
    if (sprite) {
      if (!exact) {
        // Frames of another scale while the right ones are cut.
        g.setRenderHint(QPainter::SmoothPixmapTransform);
        g.save();
        if (v.mirrored) {
          g.translate(2 * v.spriteX, 0);
          g.scale(-1, 1);
        }
        g.drawImage(target, drawable(v.frame, *f, false));
        g.restore();
      }
      noteCatShown();
    }
    paintMenu(g, v);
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
  noteCatShown();
  paintMenu(g, v);
}

void PetCanvas::paintMenu(QPainter& g, const scene::SceneView& v) const {
  if (!v.menuOpen) return;
  g.save();
  g.setRenderHint(QPainter::Antialiasing);
  const QRectF box(v.menuX, v.menuY, scene::kMenuWidth, scene::kMenuHeight);
  QColor fill(v.menuHovered ? 0x3A3A3A : 0x2B2B2B);
  fill.setAlphaF(0.95f);
  QColor outline(Qt::white);
  outline.setAlphaF(0.18f);
  g.setPen(QPen(outline, 1));
  g.setBrush(fill);
  g.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  g.setFont(menuFont());
  g.setPen(Qt::white);
  for (size_t i = 0; i < v.menuLabels.size(); ++i) {
    g.drawText(labelLine(v, i), kLabelFlags, QString::fromStdString(v.menuLabels[i]));
  }
  g.restore();
}

// A frame in the canvas's format, mirrored when asked, written over `into` (the frame's size).
static void convertInto(const QImage& frame, bool mirrored, QImage& into) {
  {
    QPainter p(&into);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, frame);
  }
  if (!mirrored) return;
  for (int y = 0; y < into.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(into.scanLine(y));
    std::reverse(row, row + into.width());
  }
}

const QImage& PetCanvas::drawable(const std::string& name, const LoadedFrame& frame, bool mirrored) {
  constexpr size_t kKept = 16;  // more than the longest animation's frames
  for (const auto& d : drawable_) {
    if (d.name == name && d.mirrored == mirrored) return d.image;
  }
  if (drawable_.size() >= kKept) drawable_.erase(drawable_.begin());
  QImage image(frame.image.size(), QImage::Format_ARGB32_Premultiplied);
  convertInto(frame.image, mirrored, image);
  drawable_.push_back({name, mirrored, std::move(image)});
  return drawable_.back().image;
}

QImage PetCanvas::convertedOnce(const LoadedFrame& frame, bool mirrored) {
  const int w = frame.image.width(), h = frame.image.height();
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  if (framePixels_.size() < bytes) framePixels_.resize(bytes);
  QImage converted(framePixels_.data(), w, h, w * 4, QImage::Format_ARGB32_Premultiplied);
  convertInto(frame.image, mirrored, converted);
  return converted;
}

int PetCanvas::frameAlphaAt(const std::string& frame, int x, int y) const {
  if (!frames_) return 0;
  auto it = frames_->frames.find(frame);
  return it != frames_->frames.end() && it->second.opaqueAt(x, y) ? 255 : 0;
}

void PetCanvas::mousePressEvent(QMouseEvent* event) {
  if (!onPress || !onPress(event->position(), event->button())) event->ignore();
}

// Any button's release ends a pending press or a drag, as the primary one's does.
void PetCanvas::mouseReleaseEvent(QMouseEvent*) {
  if (onRelease) onRelease();
}

void PetCanvas::contextMenuEvent(QContextMenuEvent* event) {
  if (!onContextMenu || !onContextMenu(QPointF(event->pos()))) event->ignore();
}

void PetCanvas::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  pointer_ = p;
  if (onMove) onMove(p, event->buttons() & Qt::LeftButton);
  updateCursor();
}

void PetCanvas::leaveEvent(QEvent* event) {
  pointer_.reset();
  QWidget::leaveEvent(event);
}

// The pointing hand over the pet's hitbox and over every item of an open menu, wherever it lies.
void PetCanvas::updateCursor() {
  if (!pointer_) return;
  const QPointF p = *pointer_;
  const bool overPet = p.x() >= hover_.x && p.x() < hover_.x + hover_.width && p.y() >= hover_.y &&
                       p.y() < hover_.y + hover_.height;
  const bool overItem = view_.menuOpen && scene::menuItemAt(view_.menuX, view_.menuY, p.x(), p.y());
  const Qt::CursorShape shape = overPet || overItem ? Qt::PointingHandCursor : Qt::ArrowCursor;
  if (cursor().shape() != shape) setCursor(shape);
}

bool PetCanvas::event(QEvent* event) {
  // Moved to a monitor with another scale factor: the frames are cut again to stay sharp.
  if (event->type() == QEvent::ScreenChangeInternal && onScreenChanged) {
    onScreenChanged();
  }
  return QWidget::event(event);
}

}  // namespace tibbly::ui
