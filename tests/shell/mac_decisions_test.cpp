// The macOS layer's decisions, built and checked here although its system calls only build there.
#include "shell/platform/macos/mac_decisions.h"

#include <gtest/gtest.h>

namespace tibbly::platform::macos {
namespace {

TEST(MacModifiers, EachSideOfAModifierIsItsOwnKey) {
  constexpr uint64_t kShift = 0x00020000;  // the combined flag, set while either side is down
  constexpr uint64_t kLeft = 0x02, kRight = 0x04;
  struct Case {
    const char* what;
    int64_t keycode;
    uint64_t flags;
    std::optional<ModifierChange> expected;
  };
  const Case cases[] = {
      {"left Shift down", 56, kShift | kLeft, ModifierChange::Pressed},
      {"right Shift down while left is held", 60, kShift | kLeft | kRight, ModifierChange::Pressed},
      {"left Shift up while right is held", 56, kShift | kRight, ModifierChange::Released},
      {"right Shift up, nothing held", 60, 0, ModifierChange::Released},
      {"right Control down", 62, 0x00040000 | 0x2000, ModifierChange::Pressed},
      {"left Command up while right Command is held", 55, 0x00100000 | 0x10, ModifierChange::Released},
      {"Caps Lock on", 57, 0x00010000, ModifierChange::Pressed},
      {"Caps Lock off", 57, 0, ModifierChange::Released},
      {"the A key is no modifier", 0, kShift | kLeft, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(modifierChange(c.keycode, c.flags), c.expected) << c.what;
}

TEST(MacWindowLevel, PetAboveFloatingPanelsBelowModalOnes) {
  WindowConfig pet;
  pet.alwaysOnTop = true;
  WindowConfig settings;
  EXPECT_EQ(windowLevelFor(pet), 5);
  EXPECT_EQ(windowLevelFor(settings), 0);
}

TEST(MacCollectionBehaviour, ThePetStaysOutOfFullScreenSpaces) {
  WindowConfig pet;
  pet.alwaysOnTop = true;
  WindowConfig settings;
  constexpr uint64_t kManaged = 1u << 2, kIgnoresCycle = 1u << 6;
  struct Case {
    const char* what;
    uint64_t given;
    uint64_t pet;
  } cases[] = {
      {"what Qt gives a frameless window", kFullScreenAuxiliary, kFullScreenNone},
      {"on every Space, following the active one", kCanJoinAllSpaces | kMoveToActiveSpace | kManaged,
       kManaged | kFullScreenNone},
      {"a full-screen window itself", kFullScreenPrimary | kIgnoresCycle, kIgnoresCycle | kFullScreenNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collectionBehaviorFor(pet, c.given), c.pet) << c.what;
    EXPECT_EQ(collectionBehaviorFor(settings, c.given), c.given) << c.what << ": other windows keep it";
  }
}

}  // namespace
}  // namespace tibbly::platform::macos
