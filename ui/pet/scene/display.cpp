// The canvas and the window: size presets, sprite placement, the ground shadow, the window-bounds
// mirror with the remembered position, and click pass-through.
#include <cmath>

#include "ui/pet/scene/pet_scene.h"

namespace tibbly::ui::scene {

void PetScene::restorePosition() {
  auto ready = [this](bool ok) {
    windowBoundsReady_ = boundsReadyAfterSync(ok);
    if (windowBoundsReady_) resetInactivitySchedule();
    settleOnGround(false);  // the remembered place may have lost its window meanwhile
  };
  ports_.loadPosition(guarded([this, ready](const Expected<std::optional<RememberedPosition>>& stored) {
    if (!stored) {
      ports_.warn("[PetScene] position restore failed: " + stored.error());
      return;
    }
    if (!*stored) {
      syncWindowBounds(true, guarded(ready));
      return;
    }
    const Json args{{"x", static_cast<int>(std::lround((*stored)->x))}, {"y", static_cast<int>(std::lround((*stored)->y))}};
    ports_.invoke("set_pet_window_position", args, guarded([this, ready](const Expected<Json>& placed) {
                    if (!placed) {
                      ports_.warn("[PetScene] position restore failed: " + placed.error());
                      return;
                    }
                    syncWindowBounds(true, guarded(ready));
                  }));
  }));
}

void PetScene::applyDisplaySettings(const std::string& preset) {
  const PetDisplay& d = package_.manifest.display;
  const auto entry = d.sizePresets.find(preset);
  const double h = entry != d.sizePresets.end() ? entry->second : d.defaultVisibleHeight;
  const double s = h / d.contentBox.height;
  applyCanvasSize(canvasSizeForPreset(preset));
  const double g = canvasH_ - 8;
  drawGroundShadow(h, g);
  if (!package_.isCodeDrawn()) {
    spriteScale_ = s;
    spriteX_ = canvasW_ / 2;
    spriteY_ = g - (d.anchor.y - package_.manifest.frame.height / 2.0) * s;
    updateVisibleWalkBounds();
    return;
  }
  petScale_ = s;
  petAnchorX_ = canvasW_ / 2;
  petAnchorY_ = g;
  updateVisibleWalkBounds();
}

CanvasRect PetScene::hoverArea() const {
  const PetManifest& m = package_.manifest;
  const PetRect& hb = m.display.hitbox;
  if (package_.isCodeDrawn()) {
    const double s = petScale_;
    return {petAnchorX_ - m.display.contentBox.width / 2 * s + hb.x * s,
            petAnchorY_ - m.display.contentBox.height * s + hb.y * s, hb.width * s, hb.height * s};
  }
  const double s = spriteScale_;
  const double left = spriteX_ - m.frame.width * s / 2;
  const double top = spriteY_ - m.frame.height * s / 2;
  const double hx = mirrored_ ? m.frame.width - hb.x - hb.width : hb.x;
  return {left + hx * s, top + hb.y * s, hb.width * s, hb.height * s};
}

void PetScene::applyCanvasSize(double edge) {
  if (edge == canvasW_ && edge == canvasH_) return;
  canvasW_ = canvasH_ = edge;
  ports_.invoke("resize_pet_window", Json{{"width", static_cast<int>(edge)}, {"height", static_cast<int>(edge)}},
                guarded([this](const Expected<Json>& r) {
                  if (!r) ports_.warn("[PetScene] resize_pet_window failed: " + r.error());
                  syncWindowBounds(true);
                }));
}

void PetScene::drawGroundShadow(double visibleHeight, double groundY) {
  shadowX_ = canvasW_ / 2;
  shadowY_ = groundY - 0.22 * visibleHeight;
  shadowW_ = 0.74 * visibleHeight;
  shadowH_ = 0.12 * visibleHeight;
}

std::optional<WindowBounds> PetScene::windowBoundsFrom(const Expected<Json>& r, const std::string& failureLine) {
  if (!r) {
    ports_.warn(failureLine + " " + r.error());
    return std::nullopt;
  }
  if (r->is_null()) return std::nullopt;
  try {
    return windowBoundsFromJson(*r);
  } catch (const std::exception& e) {
    ports_.warn(failureLine + " " + e.what());
    return std::nullopt;
  }
}

void PetScene::mirrorBounds(const WindowBounds& b, bool withPosition) {
  if (withPosition) {
    mirror_.winX = b.x;
    mirror_.winY = b.y;
  }
  mirror_.winW = b.w;
  mirror_.winH = b.h;
  mirror_.screenX = b.screenX;
  mirror_.screenY = b.screenY;
  mirror_.screenW = b.screenW;
  mirror_.screenH = b.screenH;
  if (b.scaleFactor > 0) mirror_.deviceScaleFactor = b.scaleFactor;
}

void PetScene::syncWindowBounds(bool persist, std::function<void(bool)> done) {
  auto finish = [done](bool ok) {
    if (done) done(ok);
  };
  ports_.invoke("get_window_bounds", Json::object(), guarded([this, persist, finish](const Expected<Json>& r) {
                  const std::optional<WindowBounds> read = windowBoundsFrom(r);
                  if (!read) {
                    finish(false);
                    return;
                  }
                  const WindowBounds& b = *read;
                  mirrorBounds(b, true);
                  if (!persist) {
                    finish(true);
                    return;
                  }
                  ports_.savePosition({static_cast<double>(b.x), static_cast<double>(b.y)},
                                      guarded([this, finish](const Expected<void>& saved) {
                                        if (!saved) {
                                          ports_.warn("[PetScene] window bounds sync failed: " + saved.error());
                                          finish(false);
                                          return;
                                        }
                                        finish(true);
                                      }));
                }));
}

void PetScene::setCursorPassthrough(bool flag) {
  if (flag == cursorPassthrough_) return;
  cursorPassthrough_ = flag;
  ports_.invoke("set_cursor_passthrough", Json{{"ignore", flag}}, guarded([this](const Expected<Json>& r) {
                  if (!r) ports_.warn("[PetScene] cursor passthrough failed: " + r.error());
                }));
}

// The whole window catches clicks; a click that finds no pet does nothing.
void PetScene::updateCursorPassthrough() { setCursorPassthrough(false); }

}  // namespace tibbly::ui::scene
