#include "ui/first_paint_hold.h"

#include <QEvent>

namespace tibbly::ui {

FirstPaintHold::FirstPaintHold(QWidget* page, std::chrono::milliseconds latest) : QObject(page), page_(page) {
  latest_.setSingleShot(true);
  latest_.setInterval(latest);
  connect(&latest_, &QTimer::timeout, this, &FirstPaintHold::release);
  page->installEventFilter(this);
  hold();
}

FirstPaintHold::~FirstPaintHold() {
  // Gone with its page (at the window's end, as a rule): updates come back, nothing is painted.
  if (held_) held_->setUpdatesEnabled(true);
}

bool FirstPaintHold::eventFilter(QObject* watched, QEvent* event) {
  if (watched == page_ && event->type() == QEvent::ParentChange) hold();
  return false;
}

void FirstPaintHold::hold() {
  QWidget* window = page_->window();
  if (released_ || held_ || window == page_) return;
  held_ = window;
  window->setUpdatesEnabled(false);
  latest_.start();
}

void FirstPaintHold::release() {
  if (released_) return;
  released_ = true;
  latest_.stop();
  page_->removeEventFilter(this);
  QWidget* window = held_;
  held_ = nullptr;
  if (!window) return;
  window->setUpdatesEnabled(true);
  // Painted now: an expose that came while held leaves Qt's dirty region set with no paint on
  // its way, which a plain update would wait behind.
  window->repaint();
}

}  // namespace tibbly::ui
