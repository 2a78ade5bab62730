#include "core/commands/commands.h"
#include "core/menus.h"

namespace tibbly::core {

void registerAppCommands(Context& ctx) {
  ctx.bridge.registerCommand({"set_app_language",
                              {{"preference", bridge::ArgType::String}},
                              bridge::RunsOn::MainThread,
                              [&ctx](const bridge::Arguments& a) -> Expected<Json> {
                                auto r = set_app_language(ctx, a.string("preference"));
                                if (!r) return fail(r.error());
                                return Json(nullptr);
                              }});
  ctx.bridge.registerCommand({"restart_app", {}, bridge::RunsOn::MainThread,
                              [&ctx](const bridge::Arguments&) -> Expected<Json> {
                                ctx.platform.lifecycle->restart();
                                return Json(nullptr);
                              },
                              /*answers=*/false});
}

}  // namespace tibbly::core
