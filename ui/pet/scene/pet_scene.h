#pragma once
// The pet window's scene: what the pet shows, what it does by itself, how it walks by moving its
// window, and how it answers the user's input anywhere on the system. Plain C++: the Qt pet window
// advances it, paints its view and forwards events; tests drive it with fake ports and exact time.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "format/device.h"
#include "format/window_bounds.h"
#include "ui/pet/pet_definition.h"
#include "ui/pet/scene/ports.h"
#include "ui/pet/scene/timers.h"

namespace tibbly::ui::scene {

// Canvas edge per size preset; any other key gives 176.
double canvasSizeForPreset(const std::string& preset);

// The scene's copy of the window's bounds (physical pixels). During a walk its x is the truth;
// the real window is read back only when a movement ends.
struct WindowMirror {
  double winX = 0, winY = 0, winW = 176, winH = 176;
  double screenX = 0, screenY = 0, screenW = 1440, screenH = 900;
  double deviceScaleFactor = 1;
};

// What to draw, in canvas pixels. Two views that compare equal paint the same pixels.
struct SceneView {
  double canvasEdge = 176;
  // The ground shadow: one black ellipse.
  double shadowX = 0, shadowY = 0, shadowW = 0, shadowH = 0, shadowOpacity = 0;
  bool codeDrawn = false;
  // Sprite: the frame shown, centred at (spriteX, spriteY), scaled, mirrored horizontally.
  std::string frame;
  double spriteX = 0, spriteY = 0, spriteScale = 1;
  bool mirrored = false;
  // Code-drawn cat: its state, the ms spent in it, scale, facing and ground point.
  std::string state;
  double stateElapsedMs = 0;
  double petScale = 0, anchorX = 0, anchorY = 0;
  int walkDir = 1;
  // The context menu, drawn above everything: its top-left corner, whether the pointer went over
  // an item, and its labels.
  bool menuOpen = false;
  double menuX = 0, menuY = 0;
  bool menuHovered = false;
  std::vector<std::string> menuLabels;
  bool operator==(const SceneView&) const = default;
};

struct PetGesture {
  int button = 0;
  double startX = 0, startY = 0;
  std::optional<std::string> startZoneId;
};

struct PetHit {
  double fx = 0, fy = 0;  // frame pixels of the unmirrored frame
  std::optional<std::string> zoneId;
};

struct CanvasRect {
  double x = 0, y = 0, width = 0, height = 0;
};

class PetScene {
 public:
  PetScene(PreparedPetPackage package, ScenePorts& ports);
  ~PetScene();
  PetScene(const PetScene&) = delete;
  PetScene& operator=(const PetScene&) = delete;

  // Builds the scene; fails when the package has no idle animation.
  Expected<void> create();
  // Cancels every timer and subscription; harmless when run again.
  void cleanup();

  // One frame update for the time since the last one (a walk or the chase moves, in the state that
  // time was spent in), then every timer due at the ports' current times.
  void advance();
  // Ms from the ports' current times until the scene next needs advance(): a timer, the next
  // animation frame or, while the window moves, the next movement step. Empty: nothing pending.
  // Long simulations may leave out the animation frames.
  std::optional<double> msUntilNextWake(bool animationFrames = true) const;
  SceneView view() const;

  // ---- state (entering states) ----
  void setAnim(const std::string& state);
  void transitionTo(const std::string& state);
  void playOneShotThen(const std::string& state, const std::string& next, std::optional<double> durationMs = {},
                       std::function<void()> onComplete = {});
  bool isMovingState(const std::string& state) const;
  bool isTyping() const { return typingStopTimer_ != 0; }

  // ---- behaviour ----
  void resetInactivitySchedule();
  void scheduleNextAutomaticBehavior();
  void runAutomaticBehavior();
  void startSleeping();
  void clearAutomaticBehaviorTimer();
  // Cancels the automatic behaviour and fall-asleep timers only; the next reset arms them again.
  void cancelInactivityTimers();
  void registerTypingActivity();
  void handleGlobalLeftClick();
  void startDeviceListening();
  void handleDeviceEvent(const Json& event);

  // ---- movement ----
  void startMovement(const std::string& state, double speed, double durationMs);
  void applyWalkFacing();
  void updateVisibleWalkBounds();
  void enterEdgeClimb();

  // ---- window and display ----
  void applyDisplaySettings(const std::string& preset);
  void applyCanvasSize(double edge);
  void drawGroundShadow(double visibleHeight, double groundY);
  // `done` gets true once the bounds were read (and, when persisting, remembered).
  void syncWindowBounds(bool persist = false, std::function<void(bool)> done = {});
  // The answer of get_window_bounds; nothing when there are none. A failure is logged after
  // `failureLine` ("[PetScene] ... failed:"), which names what the bounds were read for.
  std::optional<WindowBounds> windowBoundsFrom(const Expected<Json>& answer,
                                               const std::string& failureLine = "[PetScene] window bounds sync failed:");
  // Takes the bounds read into the mirror; the window's place only `withPosition`.
  void mirrorBounds(const WindowBounds& bounds, bool withPosition);
  void setCursorPassthrough(bool flag);
  void updateCursorPassthrough();
  // The monitors were added, removed, moved, resized or rescaled: puts the pet back on a monitor
  // when its body is no longer wholly visible, and remembers where it then stands.
  void onScreensChanged();

  // ---- walking on windows ----
  // Where the pet stands while walking on windows is on: the windows' tops changed, the pet was
  // dropped, or a chase ended. A pet whose ground went away falls to the next one.
  void settleOnGround(bool dropped);
  bool walksOnWindows() const { return grounds_.has_value(); }
  bool fallingToGround() const { return groundFall_.has_value(); }

  // ---- pointer on the pet (canvas pixels) ----
  // True when the press found the pet (or the open menu) and was taken.
  bool onCanvasMouseDown(double x, double y, int button);
  void onCanvasMouseMove(double x, double y);
  void onDocumentMouseMove(double x, double y);
  void onDocumentMouseUp();
  // True when the scene took the right click (the window's own menu must not open).
  bool onCanvasContextMenu(double x, double y);
  std::optional<PetHit> hitAt(double x, double y) const;
  std::optional<PetHit> spriteHitAt(double x, double y) const;
  std::optional<PetHit> codeDrawHitAt(double x, double y) const;
  std::optional<std::string> interactionZoneAtFramePoint(double fx, double fy) const;
  void finishDragging();
  void finishPendingPetClick();
  void resolveTapReaction(const std::optional<std::string>& zone);
  void startWalkAway(const std::string& zone);
  void playZoneReaction(const std::string& state);
  void playTailInteraction();
  void startShowcase();
  void endShowcase();

  // ---- menu, tease mode, feeding ----
  void openMenu(double x, double y);
  void closeMenu();
  void enterTeaseMode();
  void exitTeaseMode();
  void feedPet();

  // ---- read-only looks, for the window and for tests ----
  const std::string& currentState() const { return currentState_; }
  double stateStartTime() const { return stateStartTime_; }
  const PreparedPetPackage& package() const { return package_; }
  bool windowBoundsReady() const { return windowBoundsReady_; }
  const WindowMirror& windowMirror() const { return mirror_; }
  int walkDir() const { return walkDir_; }
  double movementTimer() const { return movementTimer_; }
  double visibleWalkLeft() const { return visibleWalkLeft_; }
  double visibleWalkRight() const { return visibleWalkRight_; }
  double canvasW() const { return canvasW_; }
  bool spriteMirrored() const { return mirrored_; }
  // Where the pointer shows the pointing hand: the hitbox on the canvas.
  CanvasRect hoverArea() const;
  double spriteScale() const { return spriteScale_; }
  size_t pendingTimers() const { return timers_.size(); }
  bool automaticBehaviorArmed() const { return automaticBehaviorTimer_ != 0; }
  bool sleepArmed() const { return sleepTimer_ != 0; }
  const std::map<std::string, double>& lastAutomaticPlayedAt() const { return lastAutomaticPlayedAt_; }

  // Flags of the pointer gestures and of play; they gate the behaviour above.
  struct Play {
    bool isDragging = false;
    bool showcaseMode = false;
    bool teaseMode = false;
    bool isFeeding = false;
  };
  const Play& play() const { return play_; }
  bool hasPendingGesture() const { return pendingPetGesture_ != nullptr; }
  bool menuOpen() const { return menu_.has_value(); }
  // Whether the window should keep the pointer's moves and release while a press is pending.
  bool wantsDocumentPointer() const { return documentHandlers_; }

 private:
  void frameUpdate(double deltaMs);
  // Ms until the walk or the chase next has something to do, when it runs: the next whole pixel,
  // its end, the next chase frame or deadline. Empty while nothing moves or the chase rests.
  std::optional<double> msUntilNextStep(double sceneNow) const;
  std::optional<double> msUntilMovementStep(double sceneNow) const;
  std::optional<double> msUntilTeaseStep(double sceneNow) const;
  void schedulePettingStart(const std::shared_ptr<PetGesture>& gesture);
  void clearPendingPetGesture();
  void playDoubleTapReaction(const std::optional<std::string>& zone);
  void playPettingHappyThenMaybeRoll();
  bool recordEasterEggZone(const std::optional<std::string>& zone);
  void advanceShowcase();
  double showcaseDwellMs(const std::string& state) const;
  void updateTease(double deltaMs);
  void faceCursor(double rawDx);
  void moveTeaseTowardCursor(double deltaMs, double dx, double dy, double dist, double speed);
  void endFeeding() { play_.isFeeding = false; }
  bool has(const std::string& state) const { return stateNames_.count(state) > 0; }
  std::optional<double> msUntilNextFrame(double sceneNow) const;
  void movementStep(double deltaMs);
  void onGroundsChanged(const std::optional<std::vector<GroundSegment>>& grounds);
  struct GroundPlace;
  GroundPlace groundPlace() const;
  // The edges a walk turns at: the ground's ends while walking on windows, else the monitor's.
  std::pair<double, double> walkEdges() const;
  void startGroundFall(double toY, double x, bool dropped);
  void groundFallStep(double deltaMs);
  void landOnGround();
  void dropOntoGround();
  void onMoveFailed(const std::string& error);
  void restorePosition();
  // Whether the window's bounds count as known after a sync: without the core there is no window
  // to read, and the pet must still live.
  bool boundsReadyAfterSync(bool synced) const { return synced || !ports_.inShell(); }
  void placeAfterScreensChanged(uint64_t generation, const WindowBounds& bounds, const Json& monitors);
  void resumeAfterScreensChange();
  double animationMs(const std::string& state) const { return ui::animationDuration(package_.manifest, state, 250); }
  double playbackMs(const std::string& state) const { return ui::playbackDuration(package_.manifest, state); }
  std::string resolve(const std::string& state) const { return resolveState(package_.manifest, state); }
  bool sleeping() const { return currentState_ == "sleep" || currentState_ == "sleep_enter"; }
  // Wraps a completion so it does nothing once the scene has been cleaned up or destroyed.
  template <typename F>
  auto guarded(F f);
  void armScene(Timers::Id& id, double delayMs, std::function<void()> action);
  void armWall(Timers::Id& id, double delayMs, std::function<void()> action);

  PreparedPetPackage package_;
  ScenePorts& ports_;
  std::set<std::string> stateNames_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool created_ = false;
  bool cleanedUp_ = false;
  Timers timers_;

  // state
  std::string currentState_ = "idle";
  double stateStartTime_ = 0;
  std::string animation_;  // the animation playing
  double animationStart_ = 0;
  double lastFrameAt_ = 0;

  // behaviour
  Timers::Id automaticBehaviorTimer_ = 0, sleepTimer_ = 0, typingStopTimer_ = 0, globalClickReactionTimer_ = 0;
  std::map<std::string, double> lastAutomaticPlayedAt_;
  double lastGlobalClickReactionAt_ = 0;
  double teaseCursorX_ = 0, teaseCursorY_ = 0;
  Unsubscribe unlistenDevice_, unlistenDeviceError_, unlistenSettings_, unsubscribeUiState_;
  Play play_;

  // gestures
  std::shared_ptr<PetGesture> pendingPetGesture_;  // also the token a delayed petting start checks
  bool documentHandlers_ = false;
  Timers::Id pendingPettingTimer_ = 0, pendingTapTimer_ = 0, showcaseTimer_ = 0;
  double lastTailClickAt_ = 0, lastTailInteractionAt_ = 0;
  size_t showcaseIndex_ = 0;
  std::vector<std::string> easterEggBuffer_;
  double easterEggLastEntryAt_ = 0;

  // menu, tease, feeding
  struct Menu {
    double x = 0, y = 0;
    bool hovered = false;
    bool watchingNextPress = true;
  };
  std::optional<Menu> menu_;
  std::string teaseGait_ = "run", teaseAction_;
  double teaseBusyUntil_ = 0, teaseGaitSwitchAt_ = 0, teasePounceReadyAt_ = 0, teaseReSwatAt_ = 0;
  int teaseSwatsLeft_ = 2;
  bool teaseResting_ = false;  // the last chase step found nothing to do: the next one is not paced
  double lastFeedInteractionAt_ = 0;

  // movement
  int walkDir_ = 1;
  double movementTimer_ = 0, movementSpeed_ = 0, movementRemainderPx_ = 0;
  double visibleWalkLeft_ = 0, visibleWalkRight_ = 176;

  // display and window mirror
  double canvasW_ = 176, canvasH_ = 176;
  double petScale_ = 0.3125, petAnchorX_ = 88, petAnchorY_ = 168;
  bool cursorPassthrough_ = false;
  double spriteX_ = 88, spriteY_ = 88, spriteScale_ = 1;
  bool mirrored_ = false;
  double shadowX_ = 0, shadowY_ = 0, shadowW_ = 0, shadowH_ = 0;
  WindowMirror mirror_;
  bool windowBoundsReady_ = false;
  uint64_t screensGeneration_ = 0;  // a newer monitor change makes older answers stale
  bool resumeAfterScreens_ = false;  // a walk was ended by a monitor change

  // walking on windows: the windows' tops while it is on, and a fall in progress
  std::optional<std::vector<GroundSegment>> grounds_;
  Unsubscribe unwatchGrounds_;
  struct GroundFall {
    double fromY = 0, toY = 0, x = 0, elapsedMs = 0, durationMs = 0;
    int sentY = 0;
    bool dropped = false;
  };
  std::optional<GroundFall> groundFall_;
};

template <typename F>
auto PetScene::guarded(F f) {
  std::weak_ptr<bool> alive = alive_;
  return [alive, this, f = std::move(f)](auto&&... args) {
    if (alive.expired() || cleanedUp_) return;
    f(std::forward<decltype(args)>(args)...);
  };
}

}  // namespace tibbly::ui::scene
