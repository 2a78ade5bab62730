#pragma once
// Walking on windows: the pet window asks for the other programs' window tops while the setting
// is on, and gets them again as "window-grounds" events whenever they change.
#include <functional>
#include <memory>

#include "shell/bridge/bridge.h"
#include "shell/platform/window_grounds.h"

namespace tibbly::core {

using MakeGroundsWatcher = std::function<std::unique_ptr<platform::WindowGroundsWatcher>()>;

// `watch_window_grounds` {on}: on starts watching (the tops now as the answer, null where this
// system cannot tell), off stops it. `make` may be empty or make nothing.
void registerGroundsCommands(bridge::Bridge& bridge, MakeGroundsWatcher make);

// [{left, right, y}, ...]
Json topEdgesToJson(const std::vector<platform::TopEdge>& tops);

}  // namespace tibbly::core
