#include "shell/platform/window_grounds.h"

#include <algorithm>

namespace tibbly::platform {

namespace {

// Removes [from, to) from every stretch.
void cut(std::vector<TopEdge>& stretches, int64_t from, int64_t to) {
  std::vector<TopEdge> kept;
  for (const TopEdge& s : stretches) {
    if (to <= s.left || from >= s.right) {
      kept.push_back(s);
      continue;
    }
    if (s.left < from) kept.push_back({s.left, static_cast<int32_t>(from), s.y});
    if (to < s.right) kept.push_back({static_cast<int32_t>(to), s.right, s.y});
  }
  stretches = std::move(kept);
}

}  // namespace

std::vector<TopEdge> visibleTopEdges(const std::vector<StackedWindow>& bottomToTop) {
  std::vector<TopEdge> out;
  for (size_t i = 0; i < bottomToTop.size(); ++i) {
    const StackedWindow& w = bottomToTop[i];
    if (!w.carries || w.frame.width == 0 || w.frame.height == 0) continue;
    const int64_t y = w.frame.y;
    std::vector<TopEdge> stretches{
        {w.frame.x, static_cast<int32_t>(std::min<int64_t>(int64_t{w.frame.x} + w.frame.width, INT32_MAX)), w.frame.y}};
    for (size_t j = i + 1; j < bottomToTop.size() && !stretches.empty(); ++j) {
      const StackedWindow& above = bottomToTop[j];
      if (!above.carries) continue;
      const WindowFrame& f = above.frame;
      // Lying across the frame, its top row included, its bottom row not.
      if (y < f.y || y >= int64_t{f.y} + f.height) continue;
      cut(stretches, f.x, int64_t{f.x} + f.width);
    }
    out.insert(out.end(), stretches.begin(), stretches.end());
  }
  return out;
}

}  // namespace tibbly::platform
