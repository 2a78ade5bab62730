#pragma once
// The update commands: "check_for_update" answers the offered release (or null) with a handle,
// "install_update" downloads, verifies and installs the release behind a handle, broadcasting
// "update-progress" events on the way. Both run on the task pool.
#include "shell/bridge/bridge.h"
#include "shell/updater/updater.h"

namespace tibbly::core {

void registerUpdateCommands(bridge::Bridge& bridge, updater::UpdaterConfig config);

// The program folder an update replaces: the app bundle on macOS, the executable's folder here.
std::string installedProgramFolder();

}  // namespace tibbly::core
