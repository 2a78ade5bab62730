#pragma once
// What the global input listener forwards (DeviceEvent) and reports (DeviceDiagnostics).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "format/json.h"
#include "format/expected.h"

namespace tibbly {

enum class DeviceEventKind { MousePress = 0, MouseRelease = 1, MouseMove = 2, KeyboardPress = 3, KeyboardRelease = 4 };

std::string_view deviceEventKindName(DeviceEventKind kind);
std::optional<DeviceEventKind> deviceEventKindFromName(std::string_view name);

struct PointerPosition {
  double x = 0;
  double y = 0;
  bool operator==(const PointerPosition&) const = default;
};

struct DeviceEvent {
  DeviceEventKind kind = DeviceEventKind::MouseMove;
  // Key or button name for presses and releases, the position for moves.
  std::variant<std::string, PointerPosition> value;
  bool operator==(const DeviceEvent&) const = default;
};

Json toJson(const DeviceEvent& e);

struct DeviceDiagnostics {
  bool isListening = false;
  uint64_t mousePressCount = 0;
  uint64_t mouseReleaseCount = 0;
  uint64_t mouseMoveCount = 0;
  uint64_t keyboardPressCount = 0;
  uint64_t keyboardReleaseCount = 0;
  std::string lastEventKind;
  std::string lastError;
};

Json toJson(const DeviceDiagnostics& d);
// The record from its JSON form; a member that is missing or of the wrong type is an error.
Expected<DeviceDiagnostics> deviceDiagnosticsFromJson(const Json& j);

}  // namespace tibbly
