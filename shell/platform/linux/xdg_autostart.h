#pragma once
// Start at login on Linux desktops: an XDG autostart entry
// "$XDG_CONFIG_HOME/autostart/<bundle id>.desktop" that starts the program with no arguments.
#include <map>
#include <optional>
#include <string>

#include "shell/platform/platform.h"

namespace tibbly::platform::linux_desktop {

class XdgAutostart final : public Autostart {
 public:
  // program: the absolute path of the running executable.
  XdgAutostart(std::string program, std::string bundleId, std::string productName, std::string description);

  // On when the entry exists, starts this program, and is neither Hidden nor switched off for GNOME.
  Expected<bool> isEnabled() override;
  Expected<void> enable() override;
  Expected<void> disable() override;

  // Read from the environment at each call, as the session does.
  Expected<std::string> entryPath() const;
  // The entry's text; fails for a program path no desktop entry can hold.
  Expected<std::string> entryText() const;

 private:
  std::string program_;
  std::string bundleId_;
  std::string productName_;
  std::string description_;
};

// The program an Exec value starts (its first argument, unquoted), or nothing when the value is
// malformed.
std::optional<std::string> execProgram(const std::string& execValue);

}  // namespace tibbly::platform::linux_desktop
