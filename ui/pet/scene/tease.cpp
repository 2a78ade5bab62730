// The context menu drawn in the canvas, tease mode (the pet chases the cursor by moving its window)
// and feeding.
#include "ui/pet/scene/tease.h"

#include <algorithm>
#include <cmath>

#include "ui/pet/scene/movement.h"
#include "ui/pet/scene/pet_scene.h"

namespace tibbly::ui::scene {

namespace {
int roundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }
constexpr double kLongestTeaseStepMs = 100;  // a stalled frame must not make the window jump
}  // namespace

bool PetScene::onCanvasContextMenu(double x, double y) {
  if (play_.showcaseMode) {
    endShowcase();
    return true;
  }
  if (play_.teaseMode) {
    exitTeaseMode();
    return true;
  }
  if (!hitAt(x, y)) return false;
  if (play_.isDragging || pendingPetGesture_) return true;
  openMenu(x, y);
  return true;
}

void PetScene::openMenu(double x, double y) {
  closeMenu();
  cancelInactivityTimers();
  Menu m;
  m.x = std::clamp(x, 2.0, std::max(2.0, canvasW_ - kMenuWidth - 2));
  m.y = std::clamp(y, 2.0, std::max(2.0, canvasH_ - kMenuHeight - 2));
  menu_ = m;
}

void PetScene::closeMenu() { menu_.reset(); }

void PetScene::enterTeaseMode() {
  play_.teaseMode = true;
  cancelInactivityTimers();
  teaseGait_ = "run";
  teaseBusyUntil_ = teaseGaitSwitchAt_ = teasePounceReadyAt_ = teaseReSwatAt_ = 0;
  teaseAction_.clear();
  teaseSwatsLeft_ = kSwatsInARow;
  teaseResting_ = false;
  lastFrameAt_ = ports_.sceneNow();
  syncWindowBounds(false);
}

void PetScene::exitTeaseMode() {
  play_.teaseMode = false;
  teaseAction_.clear();
  setAnim("idle");
  syncWindowBounds(true, [this](bool) {
    resetInactivitySchedule();
    settleOnGround(false);  // the chase may end in mid-air
  });
}

void PetScene::faceCursor(double rawDx) { walkDir_ = rawDx >= 0 ? 1 : -1; }

std::optional<double> PetScene::msUntilTeaseStep(double sceneNow) const {
  if (play_.isDragging || play_.isFeeding || !windowBoundsReady_) return std::nullopt;
  const double nextFrame = std::max(0.0, kMovingFrameMs - (sceneNow - lastFrameAt_));
  if (sceneNow < teaseBusyUntil_) return teaseAction_ == "pounce" ? nextFrame : teaseBusyUntil_ - sceneNow;
  const WindowMirror& w = mirror_;
  const CursorOffset o = cursorOffset(teaseCursorX_, teaseCursorY_, w.deviceScaleFactor, w.winX, w.winY, w.winW, w.winH,
                                      w.screenX, w.screenY, w.screenW, w.screenH);
  if (o.dist >= kSwatDistance) return nextFrame;  // chasing
  // Beside the cursor: the next swat, settling down, or rest until the pointer moves.
  if (has("swat") && teaseSwatsLeft_ > 0) return std::max(0.0, teaseReSwatAt_ - sceneNow);
  if (currentState_ != resolve("idle")) return 0.0;
  return std::nullopt;
}

void PetScene::updateTease(double deltaMs) {
  if (play_.isDragging || play_.isFeeding || !windowBoundsReady_) return;
  deltaMs = std::min(deltaMs, teaseResting_ ? kMovingFrameMs : kLongestTeaseStepMs);
  teaseResting_ = false;
  const double now = ports_.sceneNow();
  const WindowMirror& w = mirror_;
  const CursorOffset o = cursorOffset(teaseCursorX_, teaseCursorY_, w.deviceScaleFactor, w.winX, w.winY, w.winW, w.winH,
                                      w.screenX, w.screenY, w.screenW, w.screenH);
  if (now < teaseBusyUntil_) {
    if (teaseAction_ == "pounce") moveTeaseTowardCursor(deltaMs, o.dx, o.dy, o.dist, kPounceSpeed);
    return;
  }
  teaseAction_.clear();
  if (o.dist < kSwatDistance) {
    if (has("swat") && teaseSwatsLeft_ > 0 && now >= teaseReSwatAt_) {
      faceCursor(o.rawDx);
      setAnim("swat");
      applyWalkFacing();
      const double d = ui::animationDuration(package_.manifest, "swat", 500);
      teaseAction_ = "swat";
      teaseBusyUntil_ = now + d;
      teaseReSwatAt_ = now + d + kSwatPauseMs;
      --teaseSwatsLeft_;
    } else {
      if (currentState_ != resolve("idle")) setAnim("idle");
      teaseResting_ = true;  // woken again by the pointer or a deadline, maybe long after
    }
    return;
  }
  teaseSwatsLeft_ = kSwatsInARow;
  if (o.dist < kPounceDistance && now >= teasePounceReadyAt_ && has("pounce")) {
    faceCursor(o.rawDx);
    setAnim("pounce");
    applyWalkFacing();
    teaseAction_ = "pounce";
    teaseBusyUntil_ = now + ui::animationDuration(package_.manifest, "pounce", 700);
    teasePounceReadyAt_ = now + kPounceCooldownMs;
    return;
  }
  if (now >= teaseGaitSwitchAt_) {
    teaseGait_ = ports_.random() < kCrawlGaitProbability ? "crawl" : "run";
    teaseGaitSwitchAt_ = now + kGaitSwitchMs + ports_.random() * kGaitSwitchSpreadMs;
  }
  const std::string gait = has("run") ? teaseGait_ : "walk";
  faceCursor(o.rawDx);
  if (currentState_ != resolve(gait)) setAnim(gait);
  applyWalkFacing();
  moveTeaseTowardCursor(deltaMs, o.dx, o.dy, o.dist, gait == "crawl" ? kCrawlSpeed : kRunSpeed);
}

void PetScene::moveTeaseTowardCursor(double deltaMs, double dx, double dy, double dist, double speed) {
  if (dist < 1) return;
  const double step = deltaMs / 1000 * speed;
  WindowMirror& w = mirror_;
  const double nx = std::clamp(w.winX + dx / dist * step, w.screenX, std::max(w.screenX, w.screenX + w.screenW - w.winW));
  const double ny = std::clamp(w.winY + dy / dist * step, w.screenY, std::max(w.screenY, w.screenY + w.screenH - w.winH));
  if (std::abs(nx - w.winX) < kSmallestTeaseMove && std::abs(ny - w.winY) < kSmallestTeaseMove) return;
  w.winX = nx;
  w.winY = ny;
  ports_.send("set_pet_window_position", Json{{"x", roundHalfUp(nx)}, {"y", roundHalfUp(ny)}},
              guarded([this](const std::string& error) {
                play_.teaseMode = false;
                windowBoundsReady_ = false;
                setAnim("idle");
                ports_.warn("[PetScene] tease move failed: " + error);
              }));
}

void PetScene::feedPet() {
  if (play_.isFeeding) return;
  const double now = ports_.wallNow();
  if (now - lastFeedInteractionAt_ < kFeedingCooldownMs) return playZoneReaction("idle_look");
  lastFeedInteractionAt_ = now;
  play_.isFeeding = true;
  cancelInactivityTimers();
  transitionTo("eat");
  const std::string eating = resolve("eat");
  timers_.after(Clock::Scene, ports_.sceneNow(), playbackMs("eat"), [this, eating] {
    if (currentState_ != eating) return endFeeding();
    transitionTo("happy");
    const std::string happy = resolve("happy");
    timers_.after(Clock::Scene, ports_.sceneNow(), playbackMs("happy"), [this, happy] {
      const bool stillHappy = currentState_ == happy;
      endFeeding();
      if (!stillHappy) return;
      transitionTo("idle");
      resetInactivitySchedule();
    });
  });
}

}  // namespace tibbly::ui::scene
