#pragma once
// Moving a top-level window with a single ConfigureWindow request on Qt's own connection (so it
// stays in order with Qt's requests). Qt's own move also rewrites the size hints and, once the
// window manager has answered, asks for the frame extents again: three requests and a round trip
// per step of a walk.
#include <cstdint>

namespace tibbly::platform::x11 {

// Asks for the window's top-left at (x, y) in root pixels. False without an X11 connection.
bool moveTopLevel(uint64_t window, int32_t x, int32_t y);

}  // namespace tibbly::platform::x11
