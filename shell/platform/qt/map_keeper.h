#pragma once
// X11: a window shown while a window manager is taking over the screen (as at login, when both
// start together) can stay unmapped for good: its map request is redirected to the new manager,
// which has not started its event loop yet and never answers it, and its scan of existing windows
// skips the window because it is not mapped. The same can happen while a manager restarts or is
// replaced. MapKeeper maps such a window again: one that should be shown (visible, not minimized)
// but has not been mapped after a grace period. It costs nothing while the window is mapped.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>

namespace tibbly::platform::qt {

class MapKeeper final : public QObject {
 public:
  explicit MapKeeper(QWidget* widget, std::chrono::milliseconds grace = std::chrono::seconds(2));
  int remaps() const { return remaps_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchWindow();
  void check();
  bool unmappedButShown() const;

  QPointer<QWidget> widget_;
  QPointer<QWindow> window_;
  QTimer timer_;
  std::chrono::milliseconds grace_;
  int remaps_ = 0;
};

}  // namespace tibbly::platform::qt
