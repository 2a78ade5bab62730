#pragma once
// The update commands: "check_for_update" answers the offered release (or null) with a handle,
// "install_update" downloads, verifies and installs the release behind a handle, broadcasting
// "update-progress" events on the way. Both run on the task pool.
#include <functional>

#include "shell/bridge/bridge.h"
#include "shell/updater/updater.h"

namespace tibbly::core {

// `installed` runs (on a worker thread) once an update has been put in place.
void registerUpdateCommands(bridge::Bridge& bridge, updater::UpdaterConfig config,
                            std::function<void()> installed = {});

// How the running program was installed: the app bundle on macOS; here a self-contained release
// folder, a system install or neither.
updater::Installation currentProgramInstallation();

}  // namespace tibbly::core
