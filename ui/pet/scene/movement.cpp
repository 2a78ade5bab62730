// Walking and crawling: the window carries the pet along the monitor, turning or climbing at its
// edges; the local x is the truth until the movement ends.
#include "ui/pet/scene/movement.h"

#include <algorithm>
#include <cmath>

#include "ui/pet/scene/pet_scene.h"

namespace tibbly::ui::scene {

namespace {
int roundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }
// Sums of fractions of a pixel or of a millisecond land a hair off whole values; this is "whole".
constexpr double kWholeTolerance = 1e-9;
}  // namespace

void PetScene::startMovement(const std::string& state, double speed, double durationMs) {
  if (!windowBoundsReady_) {
    scheduleNextAutomaticBehavior();
    return;
  }
  walkDir_ = ports_.random() > 0.5 ? 1 : -1;
  movementTimer_ = durationMs;
  movementSpeed_ = speed;
  movementRemainderPx_ = 0;
  lastFrameAt_ = ports_.sceneNow();  // the movement starts now, not at the last frame
  setAnim(state);
  applyWalkFacing();
  if (!isMovingState(currentState_)) {
    // A package without this state shows idle, which never runs out: go on with the next behaviour.
    movementTimer_ = 0;
    scheduleNextAutomaticBehavior();
  }
}

void PetScene::applyWalkFacing() {
  // The art faces left; the vector cat turns by walkDir itself.
  if (!package_.isCodeDrawn()) mirrored_ = walkDir_ != -1;
  updateVisibleWalkBounds();
}

void PetScene::updateVisibleWalkBounds() {
  const PetManifest& m = package_.manifest;
  const double k = package_.isCodeDrawn() ? petScale_ : std::abs(spriteScale_);
  const double frameW = m.frame.width;
  const double frameLeft = canvasW_ / 2 - frameW * k / 2;
  const PetRect& hb = m.display.hitbox;
  const double hitLeft = mirrored_ ? frameW - hb.x - hb.width : hb.x;
  visibleWalkLeft_ = frameLeft + hitLeft * k;
  visibleWalkRight_ = visibleWalkLeft_ + hb.width * k;
}

void PetScene::movementStep(double deltaMs) {
  const double d = movementRemainderPx_ + deltaMs / 1000 * movementSpeed_;
  const double n = std::floor(d + kWholeTolerance);
  movementRemainderPx_ = d - n;
  if (n > 0) {
    const auto [edgeX, edgeW] = walkEdges();
    const WalkStepResult s =
        walkStep(mirror_.winX, mirror_.winW, canvasW_, edgeX, edgeW, walkDir_, n, visibleWalkLeft_, visibleWalkRight_);
    if (s.direction != walkDir_ && currentState_ == resolve("walk") && stateNames_.count("climb") &&
        ports_.random() < kEdgeClimbProbability) {
      enterEdgeClimb();
      return;
    }
    walkDir_ = s.direction;
    applyWalkFacing();
    mirror_.winX = s.winX;
    const Margins m = visibleMargins(mirror_.winW, canvasW_, visibleWalkLeft_, visibleWalkRight_);
    ports_.send("move_pet_window",
                Json{{"x", roundHalfUp(s.winX)}, {"visibleLeft", roundHalfUp(m.left)},
                     {"visibleRight", roundHalfUp(m.right)}},
                guarded([this](const std::string& error) { onMoveFailed(error); }));
  }
  movementTimer_ -= deltaMs;
  if (movementTimer_ <= kWholeTolerance) {
    setAnim("idle");
    movementRemainderPx_ = 0;
    syncWindowBounds(true, [this](bool) { scheduleNextAutomaticBehavior(); });
  }
}

std::optional<double> PetScene::msUntilMovementStep(double sceneNow) const {
  const double elapsed = sceneNow - lastFrameAt_;
  double ms = movementTimer_;  // the end
  if (movementSpeed_ > 0) ms = std::min(ms, (1 - movementRemainderPx_) / movementSpeed_ * 1000);
  return std::max(0.0, ms - elapsed);
}

void PetScene::onMoveFailed(const std::string& error) {
  windowBoundsReady_ = false;
  movementTimer_ = 0;
  setAnim("idle");
  ports_.warn("[PetScene] walk window move failed: " + error);
  syncWindowBounds(true, [this](bool ok) {
    windowBoundsReady_ = boundsReadyAfterSync(ok);
    if (windowBoundsReady_) scheduleNextAutomaticBehavior();
  });
}

void PetScene::enterEdgeClimb() {
  movementTimer_ = 0;
  movementRemainderPx_ = 0;
  setAnim("climb");
  const std::string climbing = resolve("climb");
  timers_.after(Clock::Scene, ports_.sceneNow(), kEdgeClimbMs, [this, climbing] {
    if (currentState_ == climbing) setAnim("idle");
    syncWindowBounds(true, [this](bool) { scheduleNextAutomaticBehavior(); });
  });
}

}  // namespace tibbly::ui::scene
