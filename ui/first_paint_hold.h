#pragma once
// Keeps a page's window from painting until the page has something to show: the window's first
// paint sends its whole image to the window system (four times the pixels at scale 2), and an
// empty one only delays the one that matters. Held from the moment the page is put in a window,
// released by the page, or after `latest` whatever happens. Owned by the page.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>

namespace tibbly::ui {

class FirstPaintHold final : public QObject {
 public:
  FirstPaintHold(QWidget* page, std::chrono::milliseconds latest);
  ~FirstPaintHold() override;
  void release();
  bool holding() const { return !held_.isNull(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void hold();

  QWidget* page_;
  QPointer<QWidget> held_;
  QTimer latest_;
  bool released_ = false;
};

}  // namespace tibbly::ui
