#pragma once
// The animation state names a package may define, and the interaction zone ids.
#include <algorithm>
#include <array>
#include <string_view>

namespace tibbly {

inline constexpr std::array<const char*, 28> kPetStateNames = {
    "idle",  "idle_blink", "type",      "walk",       "sleep_enter", "sleep",   "wake",          "drag",
    "fall",  "land",       "idle_look", "idle_groom", "annoyed",     "sit",     "stretch",       "happy",
    "eat",   "crawl",      "climb",     "jump",       "petting",     "petting_happy", "tail_annoyed", "roll",
    "knead", "run",        "pounce",    "swat"};

inline constexpr std::array<const char*, 7> kInteractionZoneIds = {"head",       "back",        "body", "tail",
                                                                   "flank_left", "flank_right", "legs"};

template <size_t N>
bool isOneOf(const std::array<const char*, N>& names, std::string_view value) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return value == n; });
}

}  // namespace tibbly
