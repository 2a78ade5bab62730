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

Expected<DeviceDiagnostics> deviceDiagnosticsFromJson(const Json& j) {
  if (!j.is_object()) return fail("diagnostics must be an object");
  DeviceDiagnostics d;
  auto flag = [&](const char* key, bool& out) {
    if (!j.contains(key) || !j[key].is_boolean()) return false;
    out = j[key].get<bool>();
    return true;
  };
  auto count = [&](const char* key, uint64_t& out) {
    if (!j.contains(key) || !j[key].is_number_unsigned()) return false;
    out = j[key].get<uint64_t>();
    return true;
  };
  auto text = [&](const char* key, std::string& out) {
    if (!j.contains(key) || !j[key].is_string()) return false;
    out = j[key].get<std::string>();
    return true;
  };
  if (!flag("isListening", d.isListening) || !count("mousePressCount", d.mousePressCount) ||
      !count("mouseReleaseCount", d.mouseReleaseCount) || !count("mouseMoveCount", d.mouseMoveCount) ||
      !count("keyboardPressCount", d.keyboardPressCount) || !count("keyboardReleaseCount", d.keyboardReleaseCount) ||
      !text("lastEventKind", d.lastEventKind) || !text("lastError", d.lastError)) {
    return fail("malformed diagnostics: " + j.dump());
  }
  return d;
}

}  // namespace tibbly
