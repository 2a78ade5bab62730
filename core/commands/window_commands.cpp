#include "core/commands/commands.h"
#include "core/geometry.h"
#include "core/visibility.h"

namespace tibbly::core {

namespace {

using bridge::ArgType;
using bridge::Arguments;

Expected<Json> nullOr(const Expected<void>& r) {
  if (!r) return fail(r.error());
  return Json(nullptr);
}

}  // namespace

void registerWindowCommands(Context& ctx) {
  auto& b = ctx.bridge;
  platform::Platform& p = ctx.platform;
  auto simple = [&b, &p](const char* name, std::function<void(platform::Platform&)> fn) {
    b.registerCommand({name, {}, bridge::RunsOn::MainThread, [&p, fn](const Arguments&) -> Expected<Json> {
                         fn(p);
                         return Json(nullptr);
                       }});
  };
  simple("show_main", [](platform::Platform& p) { show_window(p, "main"); });
  simple("hide_main", [](platform::Platform& p) { hide_window(p, "main"); });
  simple("show_settings", [](platform::Platform& p) { focus_settings_window(p); });
  simple("hide_settings", [](platform::Platform& p) { hide_window(p, "settings"); });

  b.registerCommand({"open_third_party_notices", {}, bridge::RunsOn::MainThread,
                     [&p](const Arguments&) { return nullOr(open_third_party_notices(p)); }});
  b.registerCommand({"open_macos_privacy_settings",
                     {{"pane", ArgType::String}},
                     bridge::RunsOn::MainThread,
                     [&p](const Arguments& a) { return nullOr(open_macos_privacy_settings(p, a.string("pane"))); }});

  b.registerCommand({"move_pet_window",
                     {{"x", ArgType::I32}, {"visibleLeft", ArgType::I32}, {"visibleRight", ArgType::I32}},
                     bridge::RunsOn::MainThread,
                     [&p](const Arguments& a) -> Expected<Json> {
                       auto x = move_pet_window(p, a.i32("x"), a.i32("visibleLeft"), a.i32("visibleRight"));
                       if (!x) return fail(x.error());
                       return Json(*x);
                     }});
  b.registerCommand({"get_window_bounds", {}, bridge::RunsOn::MainThread, [&p](const Arguments&) -> Expected<Json> {
                       auto bounds = get_window_bounds(p);
                       return bounds ? toJson(*bounds) : Json(nullptr);
                     }});
  // Every monitor's full frame, for the pet window to find its way back after a monitor change.
  b.registerCommand({"list_monitors", {}, bridge::RunsOn::MainThread, [&p](const Arguments&) -> Expected<Json> {
                       auto monitors = p.screens->monitors();
                       if (!monitors) return fail("unable to list monitors: " + monitors.error());
                       auto primary = p.screens->primaryMonitor();
                       Json list = Json::array();
                       for (const MonitorBounds& m : *monitors) {
                         const bool isPrimary = primary && *primary && **primary == m;
                         list.push_back({{"x", m.x}, {"y", m.y}, {"width", m.width}, {"height", m.height},
                                         {"primary", isPrimary}});
                       }
                       return list;
                     }});
  b.registerCommand({"set_pet_window_position",
                     {{"x", ArgType::I32}, {"y", ArgType::I32}},
                     bridge::RunsOn::MainThread,
                     [&p](const Arguments& a) -> Expected<Json> {
                       set_pet_window_position(p, a.i32("x"), a.i32("y"));
                       return Json(nullptr);
                     }});
  b.registerCommand({"resize_pet_window",
                     {{"width", ArgType::U32}, {"height", ArgType::U32}},
                     bridge::RunsOn::MainThread,
                     [&p](const Arguments& a) { return nullOr(resize_pet_window(p, a.u32("width"), a.u32("height"))); }});
  b.registerCommand({"set_cursor_passthrough",
                     {{"ignore", ArgType::Bool}},
                     bridge::RunsOn::MainThread,
                     [&p](const Arguments& a) -> Expected<Json> {
                       set_cursor_passthrough(p, a.boolean("ignore"));
                       return Json(nullptr);
                     }});
}

}  // namespace tibbly::core
