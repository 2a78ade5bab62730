#include "core/commands/commands.h"

namespace tibbly::core {

void registerDeviceCommands(bridge::Bridge& bridge, DeviceListener& listener) {
  bridge.registerCommand({"start_device_listening", {}, bridge::RunsOn::TaskPool,
                          [&listener](const bridge::Arguments&) -> Expected<Json> {
                            auto r = listener.start_device_listening();
                            if (!r) return fail(r.error());
                            return Json(nullptr);
                          }});
  bridge.registerCommand({"get_device_diagnostics", {}, bridge::RunsOn::MainThread,
                          [&listener](const bridge::Arguments&) -> Expected<Json> {
                            return toJson(listener.get_device_diagnostics());
                          }});
}

}  // namespace tibbly::core
