#pragma once
// Showing, hiding and focusing the two windows, and handing links to the system.
#include <string>

#include "format/expected.h"
#include "shell/platform/platform.h"

namespace tibbly::core {

// Missing windows and failed requests are ignored: these never report anything.
void show_window(platform::Platform& p, const std::string& label);
void hide_window(platform::Platform& p, const std::string& label);
void focus_settings_window(platform::Platform& p);
// The close rule: a close request for any window hides it instead; the window lives on.
void on_close_requested(platform::Platform& p, const std::string& label);

// Where packaging puts the notices file: `_up_/THIRD_PARTY_NOTICES.md` below the resources.
Expected<std::string> third_party_notices_path(platform::SystemInfo& system);
Expected<void> open_third_party_notices(platform::Platform& p);
Expected<void> open_macos_privacy_settings(platform::Platform& p, const std::string& pane);

}  // namespace tibbly::core
