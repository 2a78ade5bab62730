// Entering states: at once, ending a movement first, or for a while before another.
#include "ui/pet/scene/pet_scene.h"

namespace tibbly::ui::scene {

bool PetScene::isMovingState(const std::string& state) const {
  return state == "walk" || state == "crawl" || state == "run";
}

void PetScene::setAnim(const std::string& state) {
  const std::string r = resolve(state);
  if (r == currentState_) return;
  currentState_ = r;
  stateStartTime_ = ports_.sceneNow();
  if (!isMovingState(r) && mirrored_) {
    mirrored_ = false;
    updateVisibleWalkBounds();
  }
  if (animation_ != r) {
    animation_ = r;
    animationStart_ = ports_.sceneNow();
  }
  ports_.setUiState(r);
  ports_.trace("state " + r);
}

void PetScene::transitionTo(const std::string& state) {
  if (isMovingState(currentState_) && state != currentState_) {
    movementTimer_ = 0;
    movementRemainderPx_ = 0;
    syncWindowBounds(true);
  }
  setAnim(state);
}

void PetScene::playOneShotThen(const std::string& state, const std::string& next, std::optional<double> durationMs,
                               std::function<void()> onComplete) {
  transitionTo(state);
  const std::string expected = resolve(state);
  const double ms = durationMs ? *durationMs : animationMs(state);
  timers_.after(Clock::Scene, ports_.sceneNow(), ms, [this, expected, next, onComplete = std::move(onComplete)] {
    if (currentState_ != expected) return;  // replaced meanwhile: neither return nor complete
    transitionTo(next);
    if (onComplete) onComplete();
  });
}

}  // namespace tibbly::ui::scene
