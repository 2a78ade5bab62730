#pragma once
// Where a window is while the window system has not yet confirmed the moves asked of it.
//
// A move sent straight to the window system (one request, no reply waited for) reaches the
// toolkit's idea of the geometry only when the window system reports it. Until then the window
// is where it was last asked to be: a walk's next step must start from there, not from a stale
// position. The asked position stops counting once a report names it, once as many reports as
// moves asked have come in (the window manager put the window elsewhere), or after a second
// without any word.
#include <cstdint>
#include <optional>

#include "shell/platform/window.h"

namespace tibbly::platform {

class PendingMove {
 public:
  static constexpr int64_t kTrustedForMs = 1000;

  void asked(PhysicalPoint p, int64_t nowMs);
  // The window system reports the window at `p`.
  void reported(PhysicalPoint p);
  // The position last asked for, while it still counts.
  std::optional<PhysicalPoint> expected(int64_t nowMs) const;
  void forget();

 private:
  std::optional<PhysicalPoint> target_;
  int unanswered_ = 0;
  int64_t askedAtMs_ = 0;
};

}  // namespace tibbly::platform
