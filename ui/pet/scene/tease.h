#pragma once
// Tease mode and the context menu, the pure parts: where the cursor is relative to the window,
// the chase's constants and the menu's geometry.
#include <array>
#include <cstddef>
#include <optional>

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
inline constexpr double kMenuItemInset = 4;       // the items' rectangles lie this far inside the menu
inline constexpr double kMenuItemWidth = 108;
inline constexpr double kMenuLabelIndent = 14;    // where a label starts, from the menu's left edge

// The menu item whose rectangle holds the canvas point (left and top edges inside), for a menu
// whose top-left corner is at (menuX, menuY).
std::optional<std::size_t> menuItemAt(double menuX, double menuY, double x, double y);

}  // namespace tibbly::ui::scene
