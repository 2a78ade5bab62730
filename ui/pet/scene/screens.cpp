// Monitor changes: a monitor unplugged, moved, resized or rescaled can leave the pet where no
// monitor shows it. The scene reads the window and the monitors afresh and puts the pet back.
#include <cmath>

#include "ui/pet/scene/movement.h"
#include "ui/pet/scene/pet_scene.h"
#include "ui/pet/scene/placement.h"

namespace tibbly::ui::scene {

void PetScene::onScreensChanged() {
  if (!created_ || cleanedUp_ || !ports_.inShell()) return;
  // Until the position restore has placed the window it is not ours to move; the restore itself
  // keeps the window on a monitor.
  if (!windowBoundsReady_) return;
  // The system's drag has the window until the release; the drop is read back then.
  if (play_.isDragging) return;
  const uint64_t generation = ++screensGeneration_;
  ports_.invoke("get_window_bounds", Json::object(), guarded([this, generation](const Expected<Json>& r) {
                  if (generation != screensGeneration_) return;
                  const std::optional<WindowBounds> bounds =
                      windowBoundsFrom(r, "[PetScene] reading the window after a monitor change failed:");
                  if (!bounds) {
                    resumeAfterScreensChange();
                    return;
                  }
                  ports_.invoke("list_monitors", Json::object(),
                                guarded([this, generation, bounds = *bounds](const Expected<Json>& list) {
                                  if (generation != screensGeneration_) return;
                                  if (!list) {
                                    ports_.warn("[PetScene] monitor list failed: " + list.error());
                                    resumeAfterScreensChange();
                                    return;
                                  }
                                  placeAfterScreensChanged(generation, bounds, *list);
                                }));
                }));
}

void PetScene::placeAfterScreensChanged(uint64_t generation, const WindowBounds& b, const Json& list) {
  auto monitors = monitorsFromJson(list);
  if (!monitors) {
    ports_.warn("[PetScene] monitor list failed: " + monitors.error());
    resumeAfterScreensChange();
    return;
  }
  // The body: the visible extent across, from the top of the hover area down to the ground line.
  const double ratioY = canvasH_ == 0 ? 1 : b.h / canvasH_;
  const Margins across = visibleMargins(b.w, canvasW_, visibleWalkLeft_, visibleWalkRight_);
  const double top = std::max(0.0, hoverArea().y) * ratioY;
  const double ground = (canvasH_ - 8) * ratioY;
  const PlacementRect window{static_cast<double>(b.x), static_cast<double>(b.y), static_cast<double>(b.w),
                             static_cast<double>(b.h)};
  const PlacementRect body{across.left, top, across.right - across.left, ground - top};
  const auto target = placeBackOnScreen(window, body, *monitors);

  if (!target) {
    // Still in view. A walk or the chase goes on, now turning at the monitor's new edges; its own
    // x stays the truth until it ends.
    // Standing still, the window manager may have moved it along with the monitors.
    mirrorBounds(b, !isMovingState(currentState_) && !play_.teaseMode);
    resumeAfterScreensChange();  // an earlier change may have ended a walk
    return;
  }
  // A walk toward edges that are gone, or a climb at one, ends where it is.
  if (!play_.teaseMode && !play_.showcaseMode) {
    if (isMovingState(currentState_)) {
      movementTimer_ = 0;
      movementRemainderPx_ = 0;
      setAnim("idle");
      resumeAfterScreens_ = true;
    } else if (has("climb") && currentState_ == resolve("climb")) {
      setAnim("idle");  // the climb's own timer reads the bounds back and goes on
    }
  }
  // Tease mode never remembers where it runs; leaving it does.
  const bool persist = !play_.teaseMode;
  const Json args{{"x", static_cast<int>(std::lround(target->x))}, {"y", static_cast<int>(std::lround(target->y))}};
  ports_.invoke("set_pet_window_position", args, guarded([this, persist, generation](const Expected<Json>& placed) {
                  if (!placed) {
                    ports_.warn("[PetScene] placing after a monitor change failed: " + placed.error());
                  } else {
                    ports_.trace("placed back on screen after a monitor change");
                  }
                  syncWindowBounds(persist, [this, generation](bool) {
                    if (generation == screensGeneration_) resumeAfterScreensChange();
                  });
                }));
}

// A walk ended by the change goes on as at the end of any walk: the next behaviour follows.
void PetScene::resumeAfterScreensChange() {
  if (!resumeAfterScreens_) return;
  resumeAfterScreens_ = false;
  scheduleNextAutomaticBehavior();
}

}  // namespace tibbly::ui::scene
