#pragma once
// Start at login on macOS: a per-user launch agent "~/Library/LaunchAgents/<bundle id>.plist"
// that runs the program at load with no extra arguments.
#include <string>

#include "shell/platform/platform.h"

namespace tibbly::platform::macos {

class LaunchAgentAutostart final : public Autostart {
 public:
  LaunchAgentAutostart(std::string program, std::string bundleId);
  Expected<bool> isEnabled() override;
  Expected<void> enable() override;
  Expected<void> disable() override;

 private:
  Expected<std::string> plistPath() const;
  std::string program_;
  std::string bundleId_;
};

}  // namespace tibbly::platform::macos
