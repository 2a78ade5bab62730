#pragma once
// Applies the full-screen manners to one window (the pet): hides it while a full-screen window of
// another program is active on its monitor, shows it again afterwards. The user's word is what
// the platform window is asked to do (see HostWidget::visibilityRequested); what the program
// itself does to the widget (these manners, a window being mapped again) is not.
#include <QObject>
#include <QPointer>
#include <memory>

#include "shell/platform/fullscreen.h"
#include "shell/platform/qt/qt_window.h"

namespace tibbly::platform::qt {

class FullscreenKeeper final : public QObject {
 public:
  // Owned by `window`; starts the watcher at once.
  FullscreenKeeper(HostWidget* window, std::unique_ptr<FullscreenWatcher> watcher);
  const FullscreenManners& manners() const { return manners_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void reconsider();
  // Brings the window to what the manners want, later: never inside a show or hide under way.
  void applySoon();
  void apply();

  QPointer<HostWidget> window_;
  const QObject* host_;  // the same window, for identity only
  std::unique_ptr<FullscreenWatcher> watcher_;
  FullscreenManners manners_;
  bool seenShow_ = false;
  bool applyQueued_ = false;
};

}  // namespace tibbly::platform::qt
