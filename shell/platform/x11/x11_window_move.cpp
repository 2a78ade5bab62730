#include "shell/platform/x11/x11_window_move.h"

#include <algorithm>

#include "shell/platform/x11/xcb_replies.h"

namespace tibbly::platform::x11 {

bool moveTopLevel(uint64_t window, int32_t x, int32_t y) {
  xcb_connection_t* c = qtConnection();
  if (!c || window == 0) return false;
  // Coordinates are 16-bit on the wire.
  constexpr int32_t kLimit = 32767;
  const uint32_t values[] = {static_cast<uint32_t>(std::clamp(x, -kLimit, kLimit)),
                             static_cast<uint32_t>(std::clamp(y, -kLimit, kLimit))};
  xcb_configure_window(c, static_cast<xcb_window_t>(window), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
  xcb_flush(c);
  return true;
}

}  // namespace tibbly::platform::x11
