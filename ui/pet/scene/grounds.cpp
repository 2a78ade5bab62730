// Walking on windows: the pet stands on a window's top edge or on the monitor's bottom, walks to
// the ends of what it stands on, and falls to the next ground when its own goes away.
#include "ui/pet/scene/grounds.h"

#include <cmath>

#include "ui/pet/scene/pet_scene.h"

namespace tibbly::ui::scene {

struct PetScene::GroundPlace {
  GroundBody body;
  Margins margins;
  double feetOffset;  // from the window's top to the feet
  std::vector<GroundSegment> grounds;
};

PetScene::GroundPlace PetScene::groundPlace() const {
  const double ratioY = canvasH_ == 0 ? 1 : mirror_.winH / canvasH_;
  const double feetOffset = (canvasH_ - 8) * ratioY;  // the ground line the art stands on
  const Margins m = visibleMargins(mirror_.winW, canvasW_, visibleWalkLeft_, visibleWalkRight_);
  GroundBody body{mirror_.winX + (m.left + m.right) / 2, m.right - m.left, mirror_.winY + feetOffset};
  GroundMonitor monitor{mirror_.screenX, mirror_.screenW, mirror_.screenY + mirror_.screenH - mirror_.winH + feetOffset,
                        mirror_.screenY + feetOffset};
  return {body, m, feetOffset, usableGrounds(grounds_ ? *grounds_ : std::vector<GroundSegment>{}, monitor, body.width)};
}

std::pair<double, double> PetScene::walkEdges() const {
  if (!grounds_) return {mirror_.screenX, mirror_.screenW};
  const GroundPlace place = groundPlace();
  if (auto g = groundBeneathFeet(place.grounds, place.body)) return {g->left, g->right - g->left};
  return {mirror_.screenX, mirror_.screenW};
}

void PetScene::onGroundsChanged(const std::optional<std::vector<GroundSegment>>& grounds) {
  grounds_ = grounds;
  settleOnGround(false);
}

void PetScene::settleOnGround(bool dropped) {
  if (!grounds_ || !created_ || cleanedUp_ || !windowBoundsReady_) return;
  // The drag and the chase have the window; the showcase plays in place.
  if (play_.isDragging || play_.teaseMode || play_.showcaseMode) return;
  const GroundPlace place = groundPlace();
  if (groundFall_) {
    // Falling already: the ground it falls to may have gone, or a higher one come, meanwhile.
    GroundBody now = place.body;
    now.feetY = mirror_.winY + place.feetOffset;
    auto target = groundBelow(place.grounds, now);
    if (target && std::abs(target->y - place.feetOffset - groundFall_->toY) > 0.5) {
      const bool wasDropped = groundFall_->dropped;
      groundFall_.reset();
      startGroundFall(target->y - place.feetOffset, mirror_.winX, wasDropped);
    }
    return;
  }
  if (!dropped && groundBeneathFeet(place.grounds, place.body)) return;
  const auto target = groundBelow(place.grounds, place.body);
  if (!target) return;
  if (isMovingState(currentState_)) {
    // The walk ends where its ground went away.
    movementTimer_ = 0;
    movementRemainderPx_ = 0;
  }
  cancelInactivityTimers();
  setAnim("fall");
  startGroundFall(target->y - place.feetOffset, landingWindowX(mirror_.winX, place.margins, *target), dropped);
}

void PetScene::dropOntoGround() {
  // The window manager may end its move only after the release: the drop point is read once at
  // once and again a moment later; the pet falls from there to the highest ground under it.
  auto fallFromDropPoint = [this](bool ok) {
    windowBoundsReady_ = ok || !ports_.inShell();
    if (play_.isDragging) return;  // picked up again meanwhile
    if (windowBoundsReady_) settleOnGround(true);
    if (!groundFall_) {
      // Nowhere to read or to go: the fall and the landing play where it was let go.
      groundFall_ = GroundFall{mirror_.winY, mirror_.winY, mirror_.winX, 0,
                               ui::animationDuration(package_.manifest, "fall", 350),
                               static_cast<int>(std::lround(mirror_.winY)), true};
    }
  };
  syncWindowBounds(false, [this, fallFromDropPoint](bool ok) {
    windowBoundsReady_ = ok || !ports_.inShell();
    timers_.after(Clock::Scene, ports_.sceneNow(), kDropSettleMs,
                  [this, fallFromDropPoint] { syncWindowBounds(false, fallFromDropPoint); });
  });
  updateCursorPassthrough();
}

void PetScene::startGroundFall(double toY, double x, bool dropped) {
  GroundFall f;
  f.fromY = mirror_.winY;
  f.toY = toY;
  f.x = x;
  f.dropped = dropped;
  f.durationMs = fallDurationMs(f.fromY, toY, ui::animationDuration(package_.manifest, "fall", 350),
                                mirror_.deviceScaleFactor);
  f.sentY = static_cast<int>(std::lround(f.fromY));
  lastFrameAt_ = ports_.sceneNow();  // the fall starts now, not at the last frame
  groundFall_ = f;
  if (std::lround(x) != std::lround(mirror_.winX)) {
    // Landing on a ground's end: the body shifts onto it as it falls.
    mirror_.winX = x;
    ports_.send("set_pet_window_position", Json{{"x", std::lround(x)}, {"y", f.sentY}}, nullptr);
  }
}

void PetScene::groundFallStep(double deltaMs) {
  if (play_.isDragging) {
    groundFall_.reset();  // caught in mid-air: the drag has the window now
    return;
  }
  GroundFall& f = *groundFall_;
  f.elapsedMs += deltaMs;
  const double y = fallWindowY(f.fromY, f.toY, f.elapsedMs, f.durationMs);
  const int rounded = static_cast<int>(std::lround(y));
  mirror_.winY = y;
  if (rounded != f.sentY) {
    f.sentY = rounded;
    ports_.send("set_pet_window_position", Json{{"x", std::lround(f.x)}, {"y", rounded}},
                guarded([this](const std::string& error) { ports_.warn("[PetScene] fall window move failed: " + error); }));
  }
  if (f.elapsedMs >= f.durationMs) landOnGround();
}

void PetScene::landOnGround() {
  const bool dropped = groundFall_ && groundFall_->dropped;
  groundFall_.reset();
  // Where it stands now is where it lives.
  syncWindowBounds(true);
  const std::string falling = resolve("fall");
  if (currentState_ != falling) {
    resetInactivitySchedule();
    return;
  }
  setAnim("land");
  const std::string landing = resolve("land");
  timers_.after(Clock::Scene, ports_.sceneNow(), ui::animationDuration(package_.manifest, "land", 150),
                [this, landing, dropped] {
                  if (currentState_ != landing) return;
                  if (dropped && has("jump") && ports_.random() < 0.5) {
                    playOneShotThen("jump", "idle", std::nullopt, [this] { resetInactivitySchedule(); });
                  } else {
                    setAnim("idle");
                    resetInactivitySchedule();
                  }
                });
}

}  // namespace tibbly::ui::scene
