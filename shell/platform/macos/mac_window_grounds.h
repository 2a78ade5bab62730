#pragma once
// macOS: the windows the pet may stand on, from Quartz's window list (CGWindowListCopyWindowInfo;
// bounds need no permission). Quartz tells nobody when another program's window moves, so the
// list is read again once a second while watching, and handed on only when it changed.
#include <QTimer>
#include <memory>

#include "shell/platform/window_grounds.h"

namespace tibbly::platform::macos {

class MacWindowGrounds final : public WindowGroundsWatcher {
 public:
  void start(std::function<void()> changed) override;
  std::vector<TopEdge> tops() const override { return tops_; }

 private:
  void refresh();

  QTimer timer_;
  std::vector<TopEdge> tops_;
  std::function<void()> changed_;
};

}  // namespace tibbly::platform::macos
