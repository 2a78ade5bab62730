#pragma once
// The pet window's UI layer: a transparent canvas showing the cat. A press on the cat starts a
// native drag of the window.
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <string>

#include "ui/shared/bridge_client.h"

namespace tibbly::ui {

class PetWindowRoot final : public QWidget {
  Q_OBJECT
 public:
  explicit PetWindowRoot(BridgeClient client, QWidget* parent = nullptr);

  void setAnim(const std::string& state);
  const std::string& state() const { return state_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  BridgeClient client_;
  std::string state_ = "idle";
  QElapsedTimer stateClock_;
  QTimer frameTimer_;
  QTimer typeTimer_;
};

}  // namespace tibbly::ui
