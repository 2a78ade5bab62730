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

// NSWindowCollectionBehavior bits.
inline constexpr uint64_t kCanJoinAllSpaces = 1u << 0;
inline constexpr uint64_t kMoveToActiveSpace = 1u << 1;
inline constexpr uint64_t kFullScreenPrimary = 1u << 7;
inline constexpr uint64_t kFullScreenAuxiliary = 1u << 8;
inline constexpr uint64_t kFullScreenNone = 1u << 9;
// A window kept above the others (the pet) stays out of full-screen Spaces: Qt makes every window
// without a full-screen button "full-screen auxiliary", which is what lets a window onto another
// application's full-screen Space; the pet must not join every Space or follow the active one
// either, and never goes full screen itself. Other windows keep what Qt gave them.
uint64_t collectionBehaviorFor(const WindowConfig& config, uint64_t current);

}  // namespace tibbly::platform::macos
