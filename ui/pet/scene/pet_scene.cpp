#include "ui/pet/scene/pet_scene.h"

#include <cmath>

#include "ui/pet/scene/movement.h"
#include "ui/pet/scene/tease.h"

namespace tibbly::ui::scene {

namespace {
constexpr double kCodeDrawnFrameMs = 50;  // the vector cat is redrawn from time: 20 frames a second
constexpr double kFrameStepSlackMs = 1.5;  // a frame this late is not seen
}

double canvasSizeForPreset(const std::string& preset) {
  if (preset == "S") return 144;
  if (preset == "L") return 208;
  return 176;
}

PetScene::PetScene(PreparedPetPackage package, ScenePorts& ports) : package_(std::move(package)), ports_(ports) {
  for (const auto& [name, animation] : package_.manifest.states) stateNames_.insert(name);
}

PetScene::~PetScene() { cleanup(); }

Expected<void> PetScene::create() {
  if (!package_.manifest.states.count("idle")) return fail("Pet package must provide idle animation");
  created_ = true;
  lastFrameAt_ = ports_.sceneNow();
  restorePosition();
  currentState_ = "idle";
  animation_ = "idle";
  animationStart_ = ports_.sceneNow();
  stateStartTime_ = package_.isCodeDrawn() ? 0 : ports_.sceneNow();
  ports_.setUiState(currentState_);
  ports_.trace("state " + currentState_);
  applyDisplaySettings(ports_.sizePreset());
  setCursorPassthrough(false);
  unsubscribeUiState_ = ports_.subscribeUiState(guarded([this](const UiStateChange& change) {
    if (change.sizePreset != change.previousSizePreset) applyDisplaySettings(change.sizePreset);
    if (change.deviceAccess != change.previousDeviceAccess && change.deviceAccess != "active") {
      setCursorPassthrough(false);
    }
  }));
  startDeviceListening();
  unwatchGrounds_ = ports_.watchGrounds(guarded([this](const auto& grounds) { onGroundsChanged(grounds); }));
  return {};
}

void PetScene::cleanup() {
  if (cleanedUp_) return;
  cleanedUp_ = true;
  timers_.cancelAll();
  automaticBehaviorTimer_ = sleepTimer_ = typingStopTimer_ = globalClickReactionTimer_ = 0;
  pendingPettingTimer_ = pendingTapTimer_ = showcaseTimer_ = 0;
  play_ = Play{};
  menu_.reset();
  pendingPetGesture_.reset();
  documentHandlers_ = false;
  groundFall_.reset();
  if (unwatchGrounds_) unwatchGrounds_();
  unwatchGrounds_ = nullptr;
  for (Unsubscribe* u : {&unlistenDevice_, &unlistenDeviceError_, &unlistenSettings_, &unsubscribeUiState_}) {
    if (*u) (*u)();
    *u = nullptr;
  }
  setCursorPassthrough(false);
}

void PetScene::advance() {
  if (!created_ || cleanedUp_) return;
  const double now = ports_.sceneNow();
  const double delta = now - lastFrameAt_;
  lastFrameAt_ = now;
  // The frame covers the time since the last one, in the state it was spent in.
  frameUpdate(delta);
  timers_.runDue(ports_.sceneNow(), ports_.wallNow());
}

void PetScene::frameUpdate(double deltaMs) {
  if (groundFall_) groundFallStep(deltaMs);
  if (play_.teaseMode) {
    updateTease(deltaMs);
  } else if (isMovingState(currentState_) && !play_.showcaseMode) {
    // The showcase shows the moving states in place.
    movementStep(deltaMs);
  }
}

std::optional<double> PetScene::msUntilNextStep(double sceneNow) const {
  if (groundFall_) return kMovingFrameMs;  // a fall moves the window every frame
  if (play_.teaseMode) return msUntilTeaseStep(sceneNow);
  if (isMovingState(currentState_) && !play_.showcaseMode) return msUntilMovementStep(sceneNow);
  return std::nullopt;
}

std::optional<double> PetScene::msUntilNextWake(bool animationFrames) const {
  if (!created_ || cleanedUp_) return std::nullopt;
  const double sceneNow = ports_.sceneNow();
  std::optional<double> best;
  auto consider = [&best](double ms) { best = best ? std::min(*best, ms) : ms; };
  if (auto due = timers_.nextDue(Clock::Scene)) consider(*due - sceneNow);
  if (auto due = timers_.nextDue(Clock::Wall)) consider(*due - ports_.wallNow());
  const std::optional<double> step = msUntilNextStep(sceneNow);
  if (step) consider(*step);
  if (animationFrames) {
    if (auto frame = msUntilNextFrame(sceneNow)) {
      // A frame due just before a step is shown with that step: one wake, not two.
      if (!step || *frame < *step - kFrameStepSlackMs) consider(*frame);
    }
  }
  if (best && *best < 0) best = 0;
  return best;
}

std::optional<double> PetScene::msUntilNextFrame(double sceneNow) const {
  if (package_.isCodeDrawn()) return kCodeDrawnFrameMs - std::fmod(sceneNow - stateStartTime_, kCodeDrawnFrameMs);
  const PetAnimation& a = package_.manifest.states.at(animation_);
  const size_t count = a.frames.size();
  if (count < 2 || a.fps <= 0) return std::nullopt;
  const double frameMs = 1000 / a.fps;
  const double elapsed = sceneNow - animationStart_;
  const double index = std::floor(elapsed / frameMs + 1e-9);
  if (!a.loop && index >= static_cast<double>(count) - 1) return std::nullopt;  // holds its last frame
  return (index + 1) * frameMs - elapsed;
}

SceneView PetScene::view() const {
  SceneView v;
  v.canvasEdge = canvasW_;
  v.shadowX = shadowX_;
  v.shadowY = shadowY_;
  v.shadowW = shadowW_;
  v.shadowH = shadowH_;
  v.shadowOpacity = shadowW_ > 0 ? 0.18 : 0;
  const double sceneNow = ports_.sceneNow();
  v.state = currentState_;
  v.walkDir = walkDir_;
  if (menu_) {
    v.menuOpen = true;
    v.menuX = menu_->x;
    v.menuY = menu_->y;
    v.menuHovered = menu_->hovered;
    for (const char* key : kMenuItems) v.menuLabels.push_back(ports_.translate(key));
  }
  if (package_.isCodeDrawn()) {
    v.codeDrawn = true;
    const double elapsed = sceneNow - stateStartTime_;
    v.stateElapsedMs = elapsed - std::fmod(elapsed, kCodeDrawnFrameMs);
    v.petScale = petScale_;
    v.anchorX = petAnchorX_;
    v.anchorY = petAnchorY_;
    return v;
  }
  const PetAnimation& a = package_.manifest.states.at(animation_);
  if (!a.frames.empty()) {
    const double frameMs = a.fps > 0 ? 1000 / a.fps : 1e300;
    auto index = static_cast<size_t>(std::max(0.0, std::floor((sceneNow - animationStart_) / frameMs + 1e-9)));
    index = a.loop ? index % a.frames.size() : std::min(index, a.frames.size() - 1);
    v.frame = a.frames[index];
  }
  v.spriteX = spriteX_;
  v.spriteY = spriteY_;
  v.spriteScale = spriteScale_;
  v.mirrored = mirrored_;
  return v;
}

void PetScene::armScene(Timers::Id& id, double delayMs, std::function<void()> action) {
  timers_.cancel(id);
  id = timers_.after(Clock::Scene, ports_.sceneNow(), delayMs, [&id, action = std::move(action)] {
    id = 0;
    action();
  });
}

void PetScene::armWall(Timers::Id& id, double delayMs, std::function<void()> action) {
  timers_.cancel(id);
  id = timers_.after(Clock::Wall, ports_.wallNow(), delayMs, [&id, action = std::move(action)] {
    id = 0;
    action();
  });
}

}  // namespace tibbly::ui::scene
