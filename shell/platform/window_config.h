#pragma once
// How one window of the window table is created.
#include <cstdint>
#include <string>

namespace tibbly::platform {

struct WindowConfig {
  std::string label;
  std::string route;  // which UI layer the window hosts
  std::string title;
  uint32_t width = 0;  // inner size, logical points
  uint32_t height = 0;
  bool visible = true;
  bool transparent = false;
  bool decorations = true;
  bool shadow = true;
  bool alwaysOnTop = false;
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;
  bool acceptFirstMouse = false;
  bool centred = false;
  bool skipTaskbar = false;
  bool focus = false;
};

}  // namespace tibbly::platform
