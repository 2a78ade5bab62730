#include "shell/bridge/event_hub.h"

#include <vector>

namespace tibbly::bridge {

EventHub::SubscriptionId EventHub::listen(const std::string& event, Listener listener) {
  std::lock_guard lock(mutex_);
  SubscriptionId id = next_++;
  entries_.emplace(id, Entry{event, std::make_shared<Listener>(std::move(listener))});
  return id;
}

void EventHub::unlisten(SubscriptionId id) {
  std::lock_guard lock(mutex_);
  entries_.erase(id);
}

void EventHub::broadcast(const std::string& event, const Json& payload) {
  std::vector<SubscriptionId> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, entry] : entries_) {
      if (entry.event == event) targets.push_back(id);
    }
  }
  if (targets.empty()) return;
  executor_.postToMain([this, targets = std::move(targets), payload] {
    for (SubscriptionId id : targets) {
      std::shared_ptr<Listener> listener;
      {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(id);
        if (it == entries_.end()) continue;
        listener = it->second.listener;
      }
      (*listener)(payload);
    }
  });
}

}  // namespace tibbly::bridge
