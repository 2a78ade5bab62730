#pragma once
// The pet window's UI layer: a transparent canvas showing the shipped cat, playing its idle
// animation, blinking now and then, typing along while keys go down anywhere, and starting a
// native drag when pressed. Without a loadable atlas it shows the code-drawn cat.
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "ui/pet/atlas_loader.h"
#include "ui/pet/pet_definition.h"
#include "ui/shared/bridge_client.h"
#include "ui/shared/shared_ui_state.h"

namespace tibbly::ui {

class PetWindowRoot final : public QWidget {
  Q_OBJECT
 public:
  // shippedRoot: where "/pets/cat-demo/runtime/" is served from.
  PetWindowRoot(BridgeClient client, std::shared_ptr<SharedUiState> uiState,
                std::string shippedRoot = ":/pets/cat-demo/runtime", QWidget* parent = nullptr);

  void setAnim(const std::string& state);
  const std::string& state() const { return state_; }
  bool showsSprites() const { return atlas_.has_value(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void loadPackage();
  void advance();
  void scheduleBlink();
  double scale() const;

  BridgeClient client_;
  std::shared_ptr<SharedUiState> uiState_;
  std::string shippedRoot_;
  PreparedPetPackage package_;
  std::optional<LoadedAtlas> atlas_;
  std::string state_ = "idle";
  int frameIndex_ = 0;
  QElapsedTimer stateClock_;
  QTimer frameTimer_;
  QTimer typeTimer_;
  QTimer blinkTimer_;
  std::mt19937 random_{std::random_device{}()};
};

}  // namespace tibbly::ui
