// What the pet does by itself, when it sleeps and wakes, and how it answers input anywhere.
#include "ui/pet/scene/behaviour.h"

#include "ui/pet/scene/movement.h"
#include "ui/pet/scene/pet_scene.h"

namespace tibbly::ui::scene {

void PetScene::clearAutomaticBehaviorTimer() { timers_.cancel(automaticBehaviorTimer_); }

void PetScene::cancelInactivityTimers() {
  timers_.cancel(automaticBehaviorTimer_);
  timers_.cancel(sleepTimer_);
}

void PetScene::resetInactivitySchedule() {
  cancelInactivityTimers();
  if (!windowBoundsReady_ || play_.teaseMode || play_.showcaseMode) return;
  scheduleNextAutomaticBehavior();
  armWall(sleepTimer_, kFallAsleepDelayMs, [this] { startSleeping(); });
}

void PetScene::scheduleNextAutomaticBehavior() {
  timers_.cancel(automaticBehaviorTimer_);
  if (!windowBoundsReady_ || play_.isDragging || isTyping() || play_.teaseMode || play_.showcaseMode) return;
  armWall(automaticBehaviorTimer_, kAutomaticBehaviorDelayMs, [this] { runAutomaticBehavior(); });
}

void PetScene::runAutomaticBehavior() {
  timers_.cancel(automaticBehaviorTimer_);
  if (play_.isDragging || isTyping() || sleeping()) return;
  const double now = ports_.wallNow();
  const std::string c = chooseAutomaticBehavior(stateNames_, lastAutomaticPlayedAt_, now, ports_.random());
  lastAutomaticPlayedAt_[c] = now;
  if (auto profile = movementProfile(c, animationMs(c))) {
    startMovement(c, profile->speed, profile->durationMs);
    return;
  }
  playOneShotThen(c, "idle", playbackMs(c), [this] { scheduleNextAutomaticBehavior(); });
}

void PetScene::startSleeping() {
  timers_.cancel(automaticBehaviorTimer_);
  if (play_.isDragging || isTyping()) return;
  transitionTo("sleep_enter");
  const std::string entering = resolve("sleep_enter");
  timers_.after(Clock::Scene, ports_.sceneNow(), animationMs("sleep_enter"), [this, entering] {
    if (currentState_ == entering) transitionTo("sleep");
  });
}

void PetScene::registerTypingActivity() {
  if (currentState_ != resolve("type")) transitionTo("type");
  armWall(typingStopTimer_, kTypingStopDelayMs, [this] {
    if (currentState_ == resolve("type")) transitionTo("idle");
    resetInactivitySchedule();
  });
}

void PetScene::handleGlobalLeftClick() {
  if (sleeping()) {
    playOneShotThen("wake", "idle");
    return;
  }
  if (ports_.wallNow() - lastGlobalClickReactionAt_ < kGlobalClickGlanceGapMs) return;
  armWall(globalClickReactionTimer_, kGlobalClickGlanceDelayMs, [this] {
    // The pet's own press arrives as a global click too; by now it has set the pending gesture.
    if (pendingPetGesture_ || play_.isDragging || play_.isFeeding || play_.teaseMode ||
        isMovingState(currentState_) || currentState_ == "petting") {
      return;
    }
    lastGlobalClickReactionAt_ = ports_.wallNow();
    if (currentState_ != resolve("idle_look")) playOneShotThen("idle_look", "idle", playbackMs("idle_look"));
  });
}

void PetScene::startDeviceListening() {
  ports_.invoke("start_device_listening", Json::object(), guarded([this](const Expected<Json>& r) {
                  if (r) return;
                  ports_.setDeviceAccess("unavailable");
                  ports_.warn("[PetScene] device listener failed: " + r.error());
                }));
  unlistenDevice_ = ports_.listen("device-changed", guarded([this](const Json& event) {
                                    ports_.setDeviceAccess("active");
                                    handleDeviceEvent(event);
                                  }));
  unlistenDeviceError_ =
      ports_.listen("device-error", guarded([this](const Json&) { ports_.setDeviceAccess("unavailable"); }));
  unlistenSettings_ = ports_.listen("settings-changed", guarded([this](const Json& payload) {
                                      if (!payload.is_object()) return;
                                      auto it = payload.find("sizePreset");
                                      if (it != payload.end() && it->is_string() && !it->get<std::string>().empty()) {
                                        ports_.setSizePreset(it->get<std::string>());
                                      }
                                    }));
}

void PetScene::handleDeviceEvent(const Json& event) {
  if (play_.showcaseMode) return;
  const std::string kind = event.is_object() && event.value("kind", Json()).is_string() ? event["kind"].get<std::string>() : "";
  const Json value = event.is_object() ? event.value("value", Json()) : Json();
  if (play_.isDragging) {
    if (kind == "mouseRelease") finishDragging();
    return;
  }
  if (play_.isFeeding || currentState_ == "fall" || currentState_ == "land") return;
  if (kind == "keyboardPress") {
    registerTypingActivity();
    resetInactivitySchedule();
  } else if (kind == "mousePress") {
    const bool right = value.is_string() && value.get<std::string>().find("Right") != std::string::npos;
    if (!right) handleGlobalLeftClick();
    resetInactivitySchedule();
  } else if (kind == "mouseRelease") {
    if (!pendingPetGesture_) resetInactivitySchedule();
  } else if (kind == "mouseMove") {
    if (value.is_object()) {
      if (value.value("x", Json()).is_number()) teaseCursorX_ = value["x"].get<double>();
      if (value.value("y", Json()).is_number()) teaseCursorY_ = value["y"].get<double>();
    }
    updateCursorPassthrough();
    if (!play_.teaseMode && sleeping()) playOneShotThen("wake", "idle");
    if (!play_.teaseMode) resetInactivitySchedule();
  }
}

}  // namespace tibbly::ui::scene
