#include "core/commands/grounds_commands.h"

namespace tibbly::core {

Json topEdgesToJson(const std::vector<platform::TopEdge>& tops) {
  Json list = Json::array();
  for (const platform::TopEdge& t : tops) list.push_back({{"left", t.left}, {"right", t.right}, {"y", t.y}});
  return list;
}

void registerGroundsCommands(bridge::Bridge& bridge, MakeGroundsWatcher make) {
  // Only while the setting is on does anything watch the other windows.
  auto watcher = std::make_shared<std::unique_ptr<platform::WindowGroundsWatcher>>();
  bridge.registerCommand(
      {"watch_window_grounds",
       {{"on", bridge::ArgType::Bool}},
       bridge::RunsOn::MainThread,
       [&bridge, make = std::move(make), watcher](const bridge::Arguments& a) -> Expected<Json> {
         if (!a.boolean("on")) {
           watcher->reset();
           return Json(nullptr);
         }
         if (!*watcher && make) {
           *watcher = make();
           if (*watcher) {
             platform::WindowGroundsWatcher* w = watcher->get();
             w->start([&bridge, w] { bridge.events().broadcast("window-grounds", Json{{"grounds", topEdgesToJson(w->tops())}}); });
           }
         }
         if (!*watcher) return Json(nullptr);
         return Json{{"grounds", topEdgesToJson((*watcher)->tops())}};
       }});
}

}  // namespace tibbly::core
