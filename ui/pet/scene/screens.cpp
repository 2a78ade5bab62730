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
  // A walk steers by the old monitor's edges and a climb clings to one: both end where they are.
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
  ports_.invoke("get_window_bounds", Json::object(), guarded([this, generation](const Expected<Json>& r) {
                  if (generation != screensGeneration_) return;
                  if (!r || r->is_null()) {
                    if (!r) ports_.warn("[PetScene] window bounds sync failed: " + r.error());
                    return resumeAfterScreensChange();
                  }
                  WindowBounds bounds;
                  try {
                    bounds = windowBoundsFromJson(*r);
                  } catch (const std::exception& e) {
                    ports_.warn(std::string("[PetScene] window bounds sync failed: ") + e.what());
                    return resumeAfterScreensChange();
                  }
                  ports_.invoke("list_monitors", Json::object(),
                                guarded([this, generation, bounds](const Expected<Json>& list) {
                                  if (generation != screensGeneration_) return;
                                  if (!list) {
                                    ports_.warn("[PetScene] monitor list failed: " + list.error());
                                    return resumeAfterScreensChange();
                                  }
                                  placeAfterScreensChanged(generation, bounds, *list);
                                }));
                }));
}

void PetScene::placeAfterScreensChanged(uint64_t generation, const WindowBounds& b, const Json& list) {
  auto monitors = monitorsFromJson(list);
  if (!monitors) {
    ports_.warn("[PetScene] monitor list failed: " + monitors.error());
    return resumeAfterScreensChange();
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
  // Tease mode never remembers where it runs; leaving it does.
  const bool persist = !play_.teaseMode;
  auto settled = [this, generation](bool) {
    if (generation == screensGeneration_) resumeAfterScreensChange();
  };
  if (!target) {
    syncWindowBounds(persist, settled);
    return;
  }
  const Json args{{"x", static_cast<int>(std::lround(target->x))}, {"y", static_cast<int>(std::lround(target->y))}};
  ports_.invoke("set_pet_window_position", args,
                guarded([this, persist, settled, generation](const Expected<Json>& placed) {
                  if (generation != screensGeneration_) return;
                  if (!placed) {
                    ports_.warn("[PetScene] placing after a monitor change failed: " + placed.error());
                    return resumeAfterScreensChange();
                  }
                  ports_.trace("placed back on screen after a monitor change");
                  syncWindowBounds(persist, settled);
                }));
}

// A walk ended by the change goes on as at the end of any walk: the next behaviour follows.
void PetScene::resumeAfterScreensChange() {
  if (!resumeAfterScreens_) return;
  resumeAfterScreens_ = false;
  scheduleNextAutomaticBehavior();
}

}  // namespace tibbly::ui::scene
