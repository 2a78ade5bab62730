#include "shell/platform/pending_move.h"

namespace tibbly::platform {

void PendingMove::asked(PhysicalPoint p, int64_t nowMs) {
  target_ = p;
  ++unanswered_;
  askedAtMs_ = nowMs;
}

void PendingMove::reported(PhysicalPoint p) {
  if (!target_) return;
  if (p == *target_ || --unanswered_ <= 0) forget();
}

std::optional<PhysicalPoint> PendingMove::expected(int64_t nowMs) const {
  if (!target_ || nowMs - askedAtMs_ >= kTrustedForMs) return std::nullopt;
  return target_;
}

void PendingMove::forget() {
  target_.reset();
  unanswered_ = 0;
}

}  // namespace tibbly::platform
