#include "format/device.h"

#include <array>

namespace tibbly {

namespace {
constexpr std::array<std::string_view, 5> kKindNames = {"mousePress", "mouseRelease", "mouseMove", "keyboardPress",
                                                        "keyboardRelease"};
}

std::string_view deviceEventKindName(DeviceEventKind kind) { return kKindNames[static_cast<size_t>(kind)]; }

std::optional<DeviceEventKind> deviceEventKindFromName(std::string_view name) {
  for (size_t i = 0; i < kKindNames.size(); ++i) {
    if (kKindNames[i] == name) return static_cast<DeviceEventKind>(i);
  }
  return std::nullopt;
}

Json toJson(const DeviceEvent& e) {
  Json value;
  if (const auto* pos = std::get_if<PointerPosition>(&e.value)) {
    value = Json{{"x", pos->x}, {"y", pos->y}};
  } else {
    value = std::get<std::string>(e.value);
  }
  return Json{{"kind", deviceEventKindName(e.kind)}, {"value", std::move(value)}};
}

Json toJson(const DeviceDiagnostics& d) {
  return Json{{"isListening", d.isListening},
              {"mousePressCount", d.mousePressCount},
              {"mouseReleaseCount", d.mouseReleaseCount},
              {"mouseMoveCount", d.mouseMoveCount},
              {"keyboardPressCount", d.keyboardPressCount},
              {"keyboardReleaseCount", d.keyboardReleaseCount},
              {"lastEventKind", d.lastEventKind},
              {"lastError", d.lastError}};
}

}  // namespace tibbly
