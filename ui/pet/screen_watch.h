#pragma once
// Tells when the monitors change: one added, removed or made primary, or one's frame, work area
// or scale changed. Changes come in bursts (a monitor unplugged moves and resizes the others, and
// its scale and frame arrive separately): the callback runs once, after the burst has settled.
#include <QObject>
#include <QTimer>
#include <functional>

class QScreen;

namespace tibbly::ui {

class ScreenWatch final : public QObject {
 public:
  explicit ScreenWatch(std::function<void()> changed, int settleMs = 150, QObject* parent = nullptr);

 private:
  void watch(QScreen* screen);
  void poke();

  std::function<void()> changed_;
  QTimer settle_;
};

}  // namespace tibbly::ui
