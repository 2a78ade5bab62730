#pragma once
// System-wide, listen-only input on macOS: a Quartz event tap on the main run loop. Needs the
// Accessibility and Input Monitoring permissions; without them the tap cannot be created.
#include <mutex>

#include "shell/platform/platform.h"

namespace tibbly::platform::macos {

struct Tap;

class MacInputHook final : public InputHook {
 public:
  ~MacInputHook() override;
  // Installs the tap and returns: delivery then happens on the main thread's run loop.
  Expected<void> run(const std::function<void(const RawInputEvent&)>& callback) override;
  // Main thread (where the tap delivers): removes the tap; no callback runs afterwards.
  void stop() override;

 private:
  std::mutex mutex_;  // run() is called on the listener thread, stop() on the main thread
  Tap* tap_ = nullptr;
  bool stopped_ = false;
};

}  // namespace tibbly::platform::macos
