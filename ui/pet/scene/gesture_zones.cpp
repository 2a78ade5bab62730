#include <algorithm>
#include <string_view>

#include "ui/pet/scene/gesture.h"

namespace tibbly::ui::scene {

bool zoneContains(const PetInteractionZone& z, FramePoint p) {
  if (z.shape == "rect") return p.x >= z.x && p.x <= z.x + z.width && p.y >= z.y && p.y <= z.y + z.height;
  if (z.shape != "ellipse") return false;
  const double a = z.width / 2, b = z.height / 2;
  if (a <= 0 || b <= 0) return false;
  const double u = (p.x - (z.x + a)) / a, v = (p.y - (z.y + b)) / b;
  return u * u + v * v <= 1;
}

std::optional<std::string> zoneAt(const std::optional<std::vector<PetInteractionZone>>& zones, FramePoint point) {
  if (!zones || zones->empty()) return std::nullopt;
  for (const char* id : zonePriorityOrder) {
    auto z = std::find_if(zones->begin(), zones->end(), [id](const PetInteractionZone& z) { return z.id == id; });
    if (z != zones->end() && zoneContains(*z, point)) return z->id;
  }
  return std::nullopt;
}

TapReaction tapReaction(const std::optional<std::string>& zone) {
  const std::string z = zone.value_or("");
  if (z == "head" || z == "back") return {"happy", "jump"};
  if (z == "body") return {"happy", "roll"};
  if (z == "flank_left") return {"idle_look", "walk_left"};
  if (z == "flank_right") return {"idle_look", "walk_right"};
  if (z == "legs") return {"idle_groom", "swat"};
  if (z == "tail") return {"tail_annoyed", "annoyed"};
  return {"idle_groom", "annoyed"};
}

}  // namespace tibbly::ui::scene
