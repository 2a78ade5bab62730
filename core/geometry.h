#pragma once
// The pet window's geometry: bounds, horizontal moves that keep the visible pet on its monitor,
// free placement, resizing around the bottom centre, and click pass-through.
#include <cstdint>
#include <optional>

#include "format/json.h"
#include "format/window_bounds.h"
#include "format/expected.h"
#include "shell/platform/platform.h"

namespace tibbly::core {

std::optional<MonitorBounds> monitor_bounds_for_position(platform::Window& window, platform::Screens& screens,
                                                         int32_t x, int32_t y);

std::optional<WindowBounds> get_window_bounds(platform::Platform& p);
Expected<int32_t> move_pet_window(platform::Platform& p, int32_t x, int32_t visibleLeft, int32_t visibleRight);
void set_pet_window_position(platform::Platform& p, int32_t x, int32_t y);
Expected<void> resize_pet_window(platform::Platform& p, uint32_t width, uint32_t height);
void set_cursor_passthrough(platform::Platform& p, bool ignore);

// The first placement at start-up: 40 physical pixels from the primary monitor's right edge and
// 80 from its bottom. No primary monitor: the window stays where the platform put it.
Expected<void> place_initially(platform::Platform& p);

}  // namespace tibbly::core
