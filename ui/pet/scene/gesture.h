#pragma once
// Pointer gestures on the pet, the pure parts: interaction zones, their priority, the states that
// report none, the tap reactions per zone and the showcase's sequence and states.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "format/pet_manifest.h"

namespace tibbly::ui::scene {

struct FramePoint {
  double x = 0, y = 0;
};

bool zoneContains(const PetInteractionZone& zone, FramePoint point);
// The first zone, by priority, that contains the point.
std::optional<std::string> zoneAt(const std::optional<std::vector<PetInteractionZone>>& zones, FramePoint point);

inline constexpr std::array<const char*, 7> zonePriorityOrder = {"tail", "head", "back", "legs",
                                                                 "flank_left", "flank_right", "body"};
inline constexpr std::array<const char*, 13> zonelessStates = {"walk", "crawl", "drag", "fall",    "land", "jump", "climb",
                                                               "type", "eat",   "petting", "run", "pounce", "swat"};
inline constexpr std::array<const char*, 4> showcaseSequence = {"head", "body", "legs", "tail"};
inline constexpr std::array<const char*, 22> showcaseStates = {
    "idle_blink", "idle_look", "sit",  "stretch", "idle_groom", "happy", "eat",   "jump",   "roll",        "knead", "petting",
    "petting_happy", "walk",   "crawl", "climb",  "run",        "pounce", "swat", "sleep_enter", "sleep",  "wake",  "idle"};

struct TapReaction {
  std::string single;
  std::string doubleTap;  // "walk_left" / "walk_right" for the flanks
};
TapReaction tapReaction(const std::optional<std::string>& zone);

inline constexpr double kDragThresholdPx = 8;
inline constexpr double kPettingHoldMs = 300;
inline constexpr double kTapWindowMs = 280;
inline constexpr double kTailCooldownMs = 10000;
inline constexpr double kFlankWalkMs = 850;
inline constexpr double kShowcaseGapMs = 3000;
inline constexpr double kShowcaseLoopDwellMs = 2000;

}  // namespace tibbly::ui::scene
