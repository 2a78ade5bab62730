#pragma once
// Tease mode and the context menu, the pure parts: where the cursor is relative to the window,
// the chase's constants and the menu's geometry.
#include <array>

namespace tibbly::ui::scene {

struct CursorOffset {
  double dx, dy, dist, rawDx;
};
CursorOffset cursorOffset(double cursorX, double cursorY, double scaleFactor, double winX, double winY, double winW,
                          double winH, double screenX, double screenY, double screenW, double screenH);

inline constexpr double kSwatDistance = 42;
inline constexpr double kPounceDistance = 210;
inline constexpr double kRunSpeed = 230;
inline constexpr double kCrawlSpeed = 95;
inline constexpr double kPounceSpeed = 360;
inline constexpr double kPounceCooldownMs = 2600;
inline constexpr double kSwatPauseMs = 1400;
inline constexpr int kSwatsInARow = 2;
inline constexpr double kGaitSwitchMs = 1800;
inline constexpr double kGaitSwitchSpreadMs = 1700;
inline constexpr double kCrawlGaitProbability = 0.4;
inline constexpr double kSmallestTeaseMove = 0.5;
inline constexpr double kFeedingCooldownMs = 15000;

inline constexpr double kMenuItemHeight = 30;
inline constexpr double kMenuWidth = 116;
inline constexpr std::array<const char*, 2> kMenuItems = {"tease_mode", "feed"};
inline constexpr double kMenuHeight = kMenuItems.size() * kMenuItemHeight + 8;

}  // namespace tibbly::ui::scene
