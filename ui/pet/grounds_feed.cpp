#include "ui/pet/grounds_feed.h"

#include "ui/pet/scene/grounds.h"
#include "ui/shared/preferences.h"

namespace tibbly::ui {

GroundsFeed::GroundsFeed(BridgeClient& client, scene::GroundsHandler changed)
    : client_(client), changed_(std::move(changed)) {
  std::weak_ptr<bool> alive = alive_;
  unlistenGrounds_ = client_.listenEvent("window-grounds", [this, alive](const Json& payload) {
    if (!alive.expired() && on_) changed_(scene::groundsFromJson(payload));
  });
  unlistenSettings_ = client_.listenEvent("settings-changed", [this, alive](const Json& payload) {
    if (alive.expired() || !payload.is_object()) return;
    auto flag = payload.find("walkOnWindows");
    if (flag != payload.end() && flag->is_boolean()) switchTo(flag->get<bool>());
  });
  readPreferences(client_, [this, alive](Expected<Preferences> p) {
    if (!alive.expired() && p) switchTo(p->walkOnWindows);
  });
}

GroundsFeed::~GroundsFeed() {
  if (unlistenGrounds_) unlistenGrounds_();
  if (unlistenSettings_) unlistenSettings_();
  if (on_) client_.invokeCommand("watch_window_grounds", Json{{"on", false}}, [](const Expected<Json>&) {});
}

void GroundsFeed::switchTo(bool on) {
  if (on == on_) return;
  on_ = on;
  std::weak_ptr<bool> alive = alive_;
  client_.invokeCommand("watch_window_grounds", Json{{"on", on}}, [this, alive, on](const Expected<Json>& r) {
    if (alive.expired() || on_ != on) return;
    // Where the system cannot tell, the monitor's bottom is the only ground.
    if (on) changed_(r ? scene::groundsFromJson(*r) : std::vector<scene::GroundSegment>{});
  });
  if (!on) changed_(std::nullopt);
}

}  // namespace tibbly::ui
