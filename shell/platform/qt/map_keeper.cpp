#include "shell/platform/qt/map_keeper.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QWindow>
#include <algorithm>

Q_LOGGING_CATEGORY(lcMapKeeper, "tibbly.platform.map")

namespace tibbly::platform::qt {

MapKeeper::MapKeeper(QWidget* widget, std::chrono::milliseconds grace)
    : QObject(widget), widget_(widget), grace_(grace) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &MapKeeper::check);
  widget->installEventFilter(this);
  watchWindow();
}

void MapKeeper::watchWindow() {
  if (window_ || !widget_ || !widget_->windowHandle()) return;
  window_ = widget_->windowHandle();
  window_->installEventFilter(this);
}

bool MapKeeper::unmappedButShown() const {
  return widget_ && window_ && widget_->isVisible() && !widget_->isMinimized() && !window_->isExposed();
}

bool MapKeeper::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::WinIdChange:
      watchWindow();
      if (!timer_.isActive()) timer_.start(grace_);
      break;
    case QEvent::Expose:
      // Unmapped by someone else (a manager letting go of it, say): watch whether it comes back.
      if (watched == window_ && !window_->isExposed() && !timer_.isActive()) timer_.start(grace_);
      break;
    default: break;
  }
  return false;
}

void MapKeeper::check() {
  if (!unmappedButShown()) {
    remaps_ = 0;
    return;
  }
  ++remaps_;
  qCWarning(lcMapKeeper).noquote() << "window" << widget_->objectName()
                                   << "is shown but not mapped; mapping it again";
  widget_->hide();
  widget_->show();
  // Keep trying while it stays unmapped, less often each time.
  timer_.start(std::min(grace_ * (1 << std::min(remaps_, 4)), std::chrono::milliseconds(30000)));
}

}  // namespace tibbly::platform::qt
