#include "shell/platform/macos/mac_decisions.h"

namespace tibbly::platform::macos {

namespace {

// Device-dependent modifier bits of the event flags (IOKit's NX_DEVICE*KEYMASK) and the
// device-independent ones for keys that exist once.
struct ModifierKey {
  int64_t keycode;
  uint64_t bit;
};
constexpr ModifierKey kModifierKeys[] = {
    {56, 0x00000002},  // left Shift
    {60, 0x00000004},  // right Shift
    {59, 0x00000001},  // left Control
    {62, 0x00002000},  // right Control
    {58, 0x00000020},  // left Option
    {61, 0x00000040},  // right Option
    {55, 0x00000008},  // left Command
    {54, 0x00000010},  // right Command
    {57, 0x00010000},  // Caps Lock (the flag follows the lock's state)
    {63, 0x00800000},  // Fn
};

}  // namespace

std::optional<ModifierChange> modifierChange(int64_t keycode, uint64_t flags) {
  for (const ModifierKey& key : kModifierKeys) {
    if (key.keycode == keycode) return (flags & key.bit) != 0 ? ModifierChange::Pressed : ModifierChange::Released;
  }
  return std::nullopt;
}

int windowLevelFor(const WindowConfig& config) { return config.alwaysOnTop ? kPetWindowLevel : kNormalWindowLevel; }

uint64_t collectionBehaviorFor(const WindowConfig& config, uint64_t current) {
  if (!config.alwaysOnTop) return current;
  const uint64_t joining = kCanJoinAllSpaces | kMoveToActiveSpace | kFullScreenPrimary | kFullScreenAuxiliary;
  return (current & ~joining) | kFullScreenNone;
}

}  // namespace tibbly::platform::macos
