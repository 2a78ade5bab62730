#include "ui/pet/pet_window_root.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/pet/code_drawn_cat.h"

namespace tibbly::ui {

namespace {
constexpr int kFrameMs = 100;        // gentle tail sway; an idle pet costs next to nothing
constexpr int kTypeLingerMs = 700;   // back to idle this long after the last key press
constexpr double kDesignHeight = 560;  // design units the window's height shows
}  // namespace

PetWindowRoot::PetWindowRoot(BridgeClient client, QWidget* parent) : QWidget(parent), client_(std::move(client)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setObjectName("pet-window-root");
  stateClock_.start();
  frameTimer_.setInterval(kFrameMs);
  connect(&frameTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  frameTimer_.start();
  typeTimer_.setSingleShot(true);
  typeTimer_.setInterval(kTypeLingerMs);
  connect(&typeTimer_, &QTimer::timeout, this, [this] { setAnim("idle"); });

  client_.listenEvent("device-changed", [this](const Json& event) {
    if (event.value("kind", "") == "keyboardPress") {
      if (state_ != "type") setAnim("type");
      typeTimer_.start();
    }
  });
  client_.invokeCommand("set_app_language", Json{{"preference", "system"}}, nullptr);
  client_.invokeCommand("start_device_listening", Json::object(), nullptr);
}

void PetWindowRoot::setAnim(const std::string& state) {
  state_ = state;
  stateClock_.restart();
  update();
}

void PetWindowRoot::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.setCompositionMode(QPainter::CompositionMode_Source);
  g.fillRect(rect(), Qt::transparent);
  g.setCompositionMode(QPainter::CompositionMode_SourceOver);
  CodeDrawnCatPose pose;
  pose.state = state_;
  pose.elapsedMs = static_cast<double>(stateClock_.elapsed());
  pose.scale = height() / kDesignHeight;
  pose.walkDir = 1;
  pose.anchorX = width() / 2.0 - 20 * pose.scale;  // the tail sticks out to the right
  pose.anchorY = height() - 8 * pose.scale;
  drawCodeDrawnCat(g, pose);
}

void PetWindowRoot::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) client_.startWindowDrag();
}

}  // namespace tibbly::ui
