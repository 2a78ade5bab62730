#pragma once
// What the pet does by itself when left alone: the table of automatic behaviours and the weighted
// choice among those that have cooled down.
#include <array>
#include <map>
#include <set>
#include <string>

namespace tibbly::ui::scene {

struct AutomaticBehavior {
  const char* state;
  double weight;
  double cooldownMs;  // wall-clock ms since the behaviour last chose this state
};

inline constexpr std::array<AutomaticBehavior, 11> automaticBehaviors = {{
    {"walk", 14, 9000},
    {"crawl", 6, 30000},
    {"idle_blink", 10, 8000},
    {"idle_look", 14, 16000},
    {"sit", 12, 18000},
    {"stretch", 12, 24000},
    {"happy", 10, 28000},
    {"eat", 5, 35000},
    {"idle_groom", 11, 35000},
    {"roll", 8, 45000},
    {"knead", 9, 40000},
}};

inline constexpr double kAutomaticBehaviorDelayMs = 10000;
inline constexpr double kFallAsleepDelayMs = 120000;
inline constexpr double kTypingStopDelayMs = 700;
inline constexpr double kGlobalClickGlanceDelayMs = 50;
inline constexpr double kGlobalClickGlanceGapMs = 1500;
inline constexpr double kRandomClamp = 0.999999999;

std::string chooseAutomaticBehavior(const std::set<std::string>& availableStates,
                                    const std::map<std::string, double>& lastPlayedAt, double now, double random);

}  // namespace tibbly::ui::scene
