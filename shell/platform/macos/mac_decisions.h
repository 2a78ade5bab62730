#pragma once
// Decisions of the macOS layer as plain functions, so they are built and tested everywhere; the
// code that applies them (Quartz, AppKit) only builds on macOS.
#include <cstdint>
#include <optional>

#include "shell/platform/window_config.h"

namespace tibbly::platform::macos {

enum class ModifierChange { Pressed, Released };

// A flags-changed event of the event tap for the key `keycode`, with the modifier flags after it.
// Each side of Shift, Control, Option and Command has its own
// device bit, so holding left Shift and pressing right Shift is a press and releasing one of them
// while the other stays down is a release, although the combined Shift flag never changes. Nothing
// for keycodes that are no modifier keys.
std::optional<ModifierChange> modifierChange(int64_t keycode, uint64_t flags);

// AppKit window levels: 0 normal, 3 floating panels, 8 modal panels. The pet stays above normal
// windows and floating panels but below modal panels, the Dock and the menu bar; Qt's own
// stay-on-top would give 8.
inline constexpr int kNormalWindowLevel = 0;
inline constexpr int kPetWindowLevel = 5;
int windowLevelFor(const WindowConfig& config);

}  // namespace tibbly::platform::macos
