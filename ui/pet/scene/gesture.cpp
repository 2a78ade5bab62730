// Pointer gestures on the pet: the hit test, petting, taps by zone, dragging with the fall and
// landing, the flank walk and the hidden showcase.
#include "ui/pet/scene/gesture.h"

#include <algorithm>
#include <cmath>

#include "ui/pet/scene/movement.h"
#include "ui/pet/scene/pet_scene.h"
#include "ui/pet/scene/tease.h"

namespace tibbly::ui::scene {

namespace {
bool isPettingGesture(const PetGesture& g) {
  return g.button == 0 && (g.startZoneId == "head" || g.startZoneId == "back");
}
}  // namespace

std::optional<std::string> PetScene::interactionZoneAtFramePoint(double fx, double fy) const {
  if (isOneOf(zonelessStates, currentState_)) return std::nullopt;
  return zoneAt(package_.manifest.display.interactionZones, {fx, fy});
}

std::optional<PetHit> PetScene::hitAt(double x, double y) const {
  return package_.isCodeDrawn() ? codeDrawHitAt(x, y) : spriteHitAt(x, y);
}

std::optional<PetHit> PetScene::spriteHitAt(double x, double y) const {
  const PetFrame& frame = package_.manifest.frame;
  const double k = std::abs(spriteScale_);
  const double w = frame.width * k, h = frame.height * k;
  const double left = spriteX_ - w / 2, top = spriteY_ - h / 2;
  if (w <= 0 || h <= 0 || x < left || x >= left + w || y < top || y >= top + h) return std::nullopt;
  const double u = (x - left) / w, v = (y - top) / h;
  const int fx = std::clamp(static_cast<int>(std::floor((mirrored_ ? 1 - u : u) * frame.width)), 0,
                            static_cast<int>(frame.width) - 1);
  const int fy = std::clamp(static_cast<int>(std::floor(v * frame.height)), 0, static_cast<int>(frame.height) - 1);
  auto zone = interactionZoneAtFramePoint(fx, fy);
  // Inside a zone even a transparent pixel is the pet; elsewhere only what is visible.
  if (!zone && ports_.frameAlphaAt(view().frame, fx, fy) <= 24) return std::nullopt;
  return PetHit{static_cast<double>(fx), static_cast<double>(fy), zone};
}

std::optional<PetHit> PetScene::codeDrawHitAt(double x, double y) const {
  const PetDisplay& d = package_.manifest.display;
  const double s = petScale_;
  const double boxLeft = petAnchorX_ - d.contentBox.width / 2 * s;
  const double boxTop = petAnchorY_ - d.contentBox.height * s;
  const double hx = boxLeft + d.hitbox.x * s, hy = boxTop + d.hitbox.y * s;
  if (x < hx || x > hx + d.hitbox.width * s || y < hy || y > hy + d.hitbox.height * s || s <= 0) return std::nullopt;
  const double fx = (x - boxLeft) / s, fy = (y - boxTop) / s;
  return PetHit{fx, fy, interactionZoneAtFramePoint(fx, fy)};
}

bool PetScene::onCanvasMouseDown(double x, double y, int button) {
  if (menu_) {
    const bool inside = x >= menu_->x && x <= menu_->x + kMenuWidth && y >= menu_->y && y <= menu_->y + kMenuHeight;
    if (inside) {
      // The menu lies over the pet: a press on it is the menu's alone.
      if (const auto item = menuItemAt(menu_->x, menu_->y, x, y)) {
        closeMenu();
        if (*item == 0) enterTeaseMode();
        else feedPet();
        return true;
      }
      menu_->watchingNextPress = false;
      return true;
    }
    if (menu_->watchingNextPress) closeMenu();
  }
  if (play_.isDragging || pendingPetGesture_ || play_.isFeeding || button != 0) return false;
  auto hit = hitAt(x, y);
  if (!hit) return false;
  pendingPetGesture_ = std::make_shared<PetGesture>(PetGesture{button, x, y, hit->zoneId});
  if (!play_.showcaseMode) schedulePettingStart(pendingPetGesture_);
  documentHandlers_ = true;
  return true;
}

void PetScene::onCanvasMouseMove(double x, double y) {
  if (!menu_ || menu_->hovered) return;
  if (menuItemAt(menu_->x, menu_->y, x, y)) menu_->hovered = true;
}

void PetScene::schedulePettingStart(const std::shared_ptr<PetGesture>& gesture) {
  timers_.cancel(pendingPettingTimer_);
  if (!isPettingGesture(*gesture)) return;
  std::weak_ptr<PetGesture> token = gesture;
  armScene(pendingPettingTimer_, kPettingHoldMs, [this, token] {
    if (token.expired() || token.lock() != pendingPetGesture_ || play_.isDragging) return;
    cancelInactivityTimers();
    transitionTo("petting");
  });
}

void PetScene::onDocumentMouseMove(double x, double y) {
  if (currentState_ == "petting") return;
  if (!pendingPetGesture_ || isPettingGesture(*pendingPetGesture_)) return;  // head and back never drag
  const PetGesture& g = *pendingPetGesture_;
  if (g.button != 0 || std::hypot(x - g.startX, y - g.startY) < kDragThresholdPx) return;
  pendingPetGesture_.reset();
  timers_.cancel(pendingPettingTimer_);
  play_.teaseMode = false;
  play_.showcaseMode = false;
  timers_.cancel(showcaseTimer_);
  play_.isDragging = true;
  setCursorPassthrough(false);
  setAnim("drag");
  cancelInactivityTimers();
  if (auto r = ports_.startWindowDrag(); !r) {
    ports_.warn("[PetScene] native drag failed: " + r.error());
    finishDragging();
  }
}

void PetScene::onDocumentMouseUp() {
  if (play_.isDragging) finishDragging();
  else finishPendingPetClick();
}

void PetScene::finishDragging() {
  if (!play_.isDragging) return;
  play_.isDragging = false;
  clearPendingPetGesture();
  setAnim("fall");
  if (walksOnWindows()) {
    dropOntoGround();
    return;
  }
  const std::string falling = resolve("fall");
  timers_.after(Clock::Scene, ports_.sceneNow(), ui::animationDuration(package_.manifest, "fall", 350), [this, falling] {
    // A window manager may report the end of its move only after the release: read it again.
    syncWindowBounds(true);
    if (currentState_ != falling) return;
    setAnim("land");
    const std::string landing = resolve("land");
    timers_.after(Clock::Scene, ports_.sceneNow(), ui::animationDuration(package_.manifest, "land", 150), [this, landing] {
      if (currentState_ != landing) return;
      if (has("jump") && ports_.random() < 0.5) {
        playOneShotThen("jump", "idle", std::nullopt, [this] { resetInactivitySchedule(); });
      } else {
        setAnim("idle");
        resetInactivitySchedule();
      }
    });
  });
  // The drop is where the pet now lives: remembered at once, fall and landing play there.
  syncWindowBounds(true, [this](bool ok) { windowBoundsReady_ = boundsReadyAfterSync(ok); });
  updateCursorPassthrough();
}

void PetScene::clearPendingPetGesture() {
  pendingPetGesture_.reset();
  timers_.cancel(pendingPettingTimer_);
  documentHandlers_ = false;
}

void PetScene::finishPendingPetClick() {
  if (!pendingPetGesture_) return;
  const bool petting = currentState_ == resolve("petting");
  const std::optional<std::string> zone = pendingPetGesture_->startZoneId;
  clearPendingPetGesture();
  if (petting) playPettingHappyThenMaybeRoll();
  else resolveTapReaction(zone);
}

void PetScene::playPettingHappyThenMaybeRoll() {
  playOneShotThen("petting_happy", "idle", playbackMs("petting_happy"), [this] {
    if (has("roll") && ports_.random() < 0.5) {
      playOneShotThen("roll", "idle", std::nullopt, [this] { resetInactivitySchedule(); });
    }
  });
  resetInactivitySchedule();
}

void PetScene::resolveTapReaction(const std::optional<std::string>& zone) {
  if (play_.showcaseMode) return;
  if (recordEasterEggZone(zone)) return;
  const double now = ports_.wallNow();
  if (zone == "tail") {
    timers_.cancel(pendingTapTimer_);
    if (now - lastTailClickAt_ < kTapWindowMs) {
      lastTailClickAt_ = 0;
      playZoneReaction("annoyed");
    } else {
      lastTailClickAt_ = now;
      playTailInteraction();
    }
    return;
  }
  if (pendingTapTimer_ != 0) {
    timers_.cancel(pendingTapTimer_);
    playDoubleTapReaction(zone);
    return;
  }
  const std::string reaction = tapReaction(zone).single;
  armScene(pendingTapTimer_, kTapWindowMs, [this, reaction] {
    if (play_.isDragging || play_.isFeeding || play_.teaseMode || isMovingState(currentState_) ||
        currentState_ == "petting") {
      return;
    }
    playZoneReaction(reaction);
  });
}

void PetScene::playDoubleTapReaction(const std::optional<std::string>& zone) {
  if (zone == "flank_left" || zone == "flank_right") return startWalkAway(*zone);
  playZoneReaction(tapReaction(zone).doubleTap);
}

void PetScene::startWalkAway(const std::string& zone) {
  if (!windowBoundsReady_) return playZoneReaction("annoyed");
  cancelInactivityTimers();
  walkDir_ = zone == "flank_left" ? -1 : 1;
  movementSpeed_ = movementProfile("walk", 0)->speed;
  movementTimer_ = kFlankWalkMs;
  movementRemainderPx_ = 0;
  lastFrameAt_ = ports_.sceneNow();
  setAnim("walk");
  applyWalkFacing();
}

void PetScene::playZoneReaction(const std::string& state) {
  if (currentState_ != resolve(state)) playOneShotThen(state, "idle", playbackMs(state));
  resetInactivitySchedule();
}

void PetScene::playTailInteraction() {
  const double now = ports_.wallNow();
  if (now - lastTailInteractionAt_ < kTailCooldownMs) return playZoneReaction("idle_look");
  lastTailInteractionAt_ = now;
  playOneShotThen("tail_annoyed", "idle", playbackMs("tail_annoyed"));
  resetInactivitySchedule();
}

bool PetScene::recordEasterEggZone(const std::optional<std::string>& zone) {
  if (!zone) return false;
  const double now = ports_.wallNow();
  // The second tap of a double tap does not count toward the sequence.
  if (*zone == "tail" && now - lastTailClickAt_ < kTapWindowMs) return false;
  if (*zone != "tail" && pendingTapTimer_ != 0) return false;
  if (easterEggLastEntryAt_ > 0 && now - easterEggLastEntryAt_ > kShowcaseGapMs) easterEggBuffer_.clear();
  easterEggBuffer_.push_back(*zone);
  if (easterEggBuffer_.size() > showcaseSequence.size()) easterEggBuffer_.erase(easterEggBuffer_.begin());
  easterEggLastEntryAt_ = now;
  const bool complete = std::equal(easterEggBuffer_.begin(), easterEggBuffer_.end(), showcaseSequence.begin(),
                                   showcaseSequence.end());
  if (complete) startShowcase();
  return complete;
}

void PetScene::startShowcase() {
  if (play_.showcaseMode) return;
  if (play_.teaseMode) exitTeaseMode();
  play_.showcaseMode = true;
  showcaseIndex_ = 0;
  easterEggBuffer_.clear();
  easterEggLastEntryAt_ = 0;
  cancelInactivityTimers();
  timers_.cancel(pendingTapTimer_);
  closeMenu();
  playOneShotThen("jump", "idle", playbackMs("jump"), [this] { advanceShowcase(); });
}

void PetScene::advanceShowcase() {
  if (!play_.showcaseMode) return;
  if (showcaseIndex_ >= showcaseStates.size()) return endShowcase();
  const std::string state = showcaseStates[showcaseIndex_++];
  movementSpeed_ = 0;
  movementTimer_ = 0;
  movementRemainderPx_ = 0;
  setAnim(state);
  armScene(showcaseTimer_, showcaseDwellMs(state), [this] { advanceShowcase(); });
}

double PetScene::showcaseDwellMs(const std::string& state) const {
  return package_.manifest.states.at(resolve(state)).loop ? kShowcaseLoopDwellMs : playbackMs(state);
}

void PetScene::endShowcase() {
  play_.showcaseMode = false;
  timers_.cancel(showcaseTimer_);
  setAnim("idle");
  resetInactivitySchedule();
}

}  // namespace tibbly::ui::scene
