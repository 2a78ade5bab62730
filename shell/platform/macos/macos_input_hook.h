#pragma once
// System-wide, listen-only input on macOS: a Quartz event tap on the main run loop. Needs the
// Accessibility and Input Monitoring permissions; without them the tap cannot be created.
#include "shell/platform/platform.h"

namespace tibbly::platform::macos {

class MacInputHook final : public InputHook {
 public:
  // Installs the tap and returns: delivery then happens on the main thread's run loop.
  Expected<void> run(const std::function<void(const RawInputEvent&)>& callback) override;
};

}  // namespace tibbly::platform::macos
