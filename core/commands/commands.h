#pragma once
// Registers the core's commands in the bridge, by area.
#include "core/commands/device.h"
#include "core/context.h"

namespace tibbly::core {

void registerWindowCommands(Context& ctx);  // visibility, geometry, pass-through, links
void registerAppCommands(Context& ctx);     // language, restart
void registerDeviceCommands(bridge::Bridge& bridge, DeviceListener& listener);

}  // namespace tibbly::core
