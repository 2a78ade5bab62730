#include "format/window_bounds.h"

namespace tibbly {

Json toJson(const WindowBounds& b) {
  return Json{{"x", b.x},
              {"y", b.y},
              {"w", b.w},
              {"h", b.h},
              {"screenX", b.screenX},
              {"screenY", b.screenY},
              {"screenW", b.screenW},
              {"screenH", b.screenH},
              {"scaleFactor", b.scaleFactor}};
}

WindowBounds windowBoundsFromJson(const Json& j) {
  WindowBounds b;
  b.x = j.at("x").get<int32_t>();
  b.y = j.at("y").get<int32_t>();
  b.w = j.at("w").get<uint32_t>();
  b.h = j.at("h").get<uint32_t>();
  b.screenX = j.at("screenX").get<int32_t>();
  b.screenY = j.at("screenY").get<int32_t>();
  b.screenW = j.at("screenW").get<uint32_t>();
  b.screenH = j.at("screenH").get<uint32_t>();
  b.scaleFactor = j.at("scaleFactor").get<double>();
  return b;
}

}  // namespace tibbly
