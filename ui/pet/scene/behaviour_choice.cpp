#include <algorithm>
#include <string_view>
#include <vector>

#include "ui/pet/scene/behaviour.h"

namespace tibbly::ui::scene {

std::string chooseAutomaticBehavior(const std::set<std::string>& availableStates,
                                    const std::map<std::string, double>& lastPlayedAt, double now, double random) {
  std::vector<const AutomaticBehavior*> candidates;
  for (const AutomaticBehavior& b : automaticBehaviors) {
    const bool offered = std::string_view(b.state) == "walk" || availableStates.count(b.state) > 0;
    const auto last = lastPlayedAt.find(b.state);
    const bool cool = last == lastPlayedAt.end() || now - last->second >= b.cooldownMs;
    if (offered && cool) candidates.push_back(&b);
  }
  // Walk is the last resort, whatever its cooldown.
  if (candidates.empty()) candidates.push_back(&automaticBehaviors[0]);
  double total = 0;
  for (const AutomaticBehavior* c : candidates) total += c->weight;
  double k = std::min(std::max(random, 0.0), kRandomClamp) * total;
  for (const AutomaticBehavior* c : candidates) {
    k -= c->weight;
    if (k < 0) return c->state;
  }
  return "walk";
}

}  // namespace tibbly::ui::scene
