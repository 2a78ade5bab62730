#include "shell/platform/qt/qt_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMoveEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "shell/platform/qt/qt_coordinates.h"
#include "shell/platform/window_fit.h"

namespace tibbly::platform::qt {

namespace {

Qt::WindowFlags flagsFor(const WindowConfig& c) {
  Qt::WindowFlags f = Qt::Window;
  if (!c.decorations) f |= Qt::FramelessWindowHint;
  if (!c.shadow) f |= Qt::NoDropShadowWindowHint;
  if (c.alwaysOnTop) f |= Qt::WindowStaysOnTopHint;
  if (c.skipTaskbar) f = (f & ~Qt::Window) | Qt::Tool;
  if (c.decorations) {
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (c.minimizable) f |= Qt::WindowMinimizeButtonHint;
    if (c.maximizable) f |= Qt::WindowMaximizeButtonHint;
    if (c.closable) f |= Qt::WindowCloseButtonHint;
  }
  return f;
}

QScreen* screenOf(const QWidget* w) {
  QScreen* s = w->screen();
  return s ? s : QGuiApplication::primaryScreen();
}

int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

HostWidget::HostWidget(const WindowConfig& c) : QWidget(nullptr, flagsFor(c)) {
  setWindowTitle(QString::fromStdString(c.title));
  setObjectName(QString::fromStdString(c.label));
  if (c.transparent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
  }
  if (c.skipTaskbar) setAttribute(Qt::WA_MacAlwaysShowToolWindow);
  if (!c.focus) setAttribute(Qt::WA_ShowWithoutActivating);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (c.resizable) {
    resize(static_cast<int>(c.width), static_cast<int>(c.height));
  } else {
    setNaturalSize(QSize(static_cast<int>(c.width), static_cast<int>(c.height)));
  }
}

void HostWidget::setNaturalSize(QSize size) {
  naturalSize_ = size;
  setFixedSize(size);
}

void HostWidget::fitOnScreen() {
  if (naturalSize_.isEmpty()) return;
  QScreen* s = screenOf(this);
  if (!s) return;
  // Before the window manager has framed the window once, its title bar is estimated.
  QMargins m = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  if (m.isNull() && !(windowFlags() & Qt::FramelessWindowHint)) {
    m = QMargins(0, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 4, 0, 0);
  }
  const QRect g = geometry();
  const QRect area = s->availableGeometry();
  const WindowBox fitted = fitWindowInArea(
      {g.x(), g.y(), naturalSize_.width(), naturalSize_.height()}, {m.left(), m.top(), m.right(), m.bottom()},
      {area.x(), area.y(), area.width(), area.height()},
      {std::min(naturalSize_.width(), 240), std::min(naturalSize_.height(), 240)});
  if (QSize(fitted.width, fitted.height) != size()) setFixedSize(fitted.width, fitted.height);
  // A window's position is its frame's.
  if (QPoint(fitted.x, fitted.y) != g.topLeft()) move(fitted.x - m.left(), fitted.y - m.top());
}

void HostWidget::setContent(QWidget* content) {
  content->setParent(this);
  layout()->addWidget(content);
}

void HostWidget::setMenuBarFill(std::function<void(QMenuBar*)> fill) { menuBarFill_ = std::move(fill); }

void HostWidget::prepareMenuBar() {
  if (!menuBarFill_) return;
  auto* menuBar = new QMenuBar(this);
  static_cast<QVBoxLayout*>(layout())->setMenuBar(menuBar);
  std::exchange(menuBarFill_, nullptr)(menuBar);
  // The content keeps its size: the window grows by the bar's height.
  const int bar = menuBar->sizeHint().height();
  if (!naturalSize_.isEmpty()) {
    setNaturalSize(naturalSize_ + QSize(0, bar));
  } else {
    resize(size() + QSize(0, bar));
  }
}

void HostWidget::makeNative() {
  if (nativeMade_) return;
  nativeMade_ = true;
  (void)winId();
  if (nativeAdjust_) nativeAdjust_(this);
}

void HostWidget::showEvent(QShowEvent* event) {
  makeNative();  // made by now; not mapped yet
  prepareMenuBar();
  QWidget::showEvent(event);
}

void HostWidget::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (onMoved) onMoved();
}

void HostWidget::closeEvent(QCloseEvent* event) {
  // Windows live as long as the process: a close request only hides.
  event->ignore();
  if (onCloseRequested) onCloseRequested();
}

QtWindow::QtWindow(const WindowConfig& config) : config_(config), widget_(new HostWidget(config)) {
  if (config.centred) {
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      QRect area = s->availableGeometry();
      widget_->move(area.center() - QPoint(static_cast<int>(config.width) / 2, static_cast<int>(config.height) / 2));
    }
  }
}

QtWindow::~QtWindow() {
  widget_->onMoved = nullptr;
  delete widget_;
}

QRect outerRect(const QWidget* window) {
  return window->windowFlags() & Qt::FramelessWindowHint ? window->geometry() : window->frameGeometry();
}

PhysicalPoint QtWindow::qtPosition() const {
  const QPoint p = toPhysical(outerRect(widget_).topLeft(), screenOf(widget_));
  return PhysicalPoint{p.x(), p.y()};
}

Expected<PhysicalPoint> QtWindow::outerPosition() {
  if (auto asked = pendingMove_.expected(steadyMs())) return *asked;
  return qtPosition();
}

void QtWindow::setDirectMove(std::function<bool(uint64_t, PhysicalPoint)> move, std::function<void(uint64_t)> settle) {
  if (config_.decorations) return;
  directMove_ = std::move(move);
  settleDirectMoves_ = std::move(settle);
  widget_->onMoved = [this] { pendingMove_.reported(qtPosition()); };
}

void QtWindow::settleDirectMoves() {
  if (QWindow* w = widget_->windowHandle(); settleDirectMoves_ && w && w->handle()) {
    settleDirectMoves_(static_cast<uint64_t>(w->winId()));
  }
}

void QtWindow::settleMove() {
  settleDirectMoves();
  const auto asked = pendingMove_.expected(steadyMs());
  pendingMove_.forget();
  if (asked && *asked != qtPosition()) widget_->move(toLogical(QPoint(asked->x, asked->y)));
}

bool isOwnWindow(uint64_t nativeId) {
  for (QWindow* w : QGuiApplication::allWindows()) {
    if (w->handle() && static_cast<uint64_t>(w->winId()) == nativeId) return true;
  }
  return false;
}

Expected<PhysicalSize> physicalSize(QSize logical, const QScreen* screen) {
  // The last display can go away (a laptop lid closed with no external monitor) while we run.
  if (!screen) return fail("no display is connected");
  const double dpr = screen->devicePixelRatio();
  return PhysicalSize{static_cast<uint32_t>(std::lround(logical.width() * dpr)),
                      static_cast<uint32_t>(std::lround(logical.height() * dpr))};
}

Expected<PhysicalSize> QtWindow::outerSize() { return physicalSize(outerRect(widget_).size(), screenOf(widget_)); }

Expected<double> QtWindow::scaleFactor() {
  QScreen* s = screenOf(widget_);
  if (!s) return fail("window has no screen");
  return s->devicePixelRatio();
}

Expected<void> QtWindow::setPosition(PhysicalPoint p) {
  // Only once the window manager has the window: until it is mapped, the placement it applies
  // comes from the position hints, which only Qt's own move writes.
  QWindow* handle = widget_->windowHandle();
  if (directMove_ && widget_->isVisible() && handle && handle->isExposed()) {
    const int64_t now = steadyMs();
    const PhysicalPoint current = pendingMove_.expected(now).value_or(qtPosition());
    if (p == current) return {};
    if (directMove_(static_cast<uint64_t>(widget_->winId()), p)) {
      pendingMove_.asked(p, now);
      return {};
    }
  }
  settleDirectMoves();
  pendingMove_.forget();
  widget_->move(toLogical(QPoint(p.x, p.y)));
  return {};
}

Expected<void> QtWindow::setInnerSize(uint32_t width, uint32_t height) {
  if (width > QWIDGETSIZE_MAX || height > QWIDGETSIZE_MAX) return fail("size out of range");
  settleMove();
  if (config_.resizable) {
    widget_->resize(static_cast<int>(width), static_cast<int>(height));
  } else {
    widget_->setNaturalSize(QSize(static_cast<int>(width), static_cast<int>(height)));
  }
  return {};
}

Expected<bool> QtWindow::isVisible() { return widget_->isVisible(); }

Expected<void> QtWindow::show() {
  emit widget_->visibilityRequested(true);
  settleMove();
  if (!widget_->isVisible()) {
    widget_->prepareMenuBar();
    widget_->fitOnScreen();
    // Once framed, the title bar's real height is known: fit again with it.
    QTimer::singleShot(300, widget_, [w = widget_] {
      if (w->isVisible()) w->fitOnScreen();
    });
  }
  widget_->show();
  return {};
}

Expected<void> QtWindow::hide() {
  emit widget_->visibilityRequested(false);
  settleMove();
  widget_->hide();
  return {};
}

Expected<void> QtWindow::focus() {
  widget_->raise();
  widget_->activateWindow();
  return {};
}

Expected<void> QtWindow::setIgnoreCursorEvents(bool ignore) {
  QWindow* w = widget_->windowHandle();
  if (!w) return fail("window is not created");
  w->setFlag(Qt::WindowTransparentForInput, ignore);
  return {};
}

Expected<void> QtWindow::startDragging() {
  QWindow* w = widget_->windowHandle();
  if (!w) return fail("window is not created");
  settleMove();
  if (!w->startSystemMove()) return fail("the window manager cannot move windows");
  return {};
}

}  // namespace tibbly::platform::qt
