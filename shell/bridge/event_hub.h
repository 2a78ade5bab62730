#pragma once
// Named events broadcast to every listener of every window, the sender's included.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "format/json.h"
#include "shell/bridge/executor.h"

namespace tibbly::bridge {

class EventHub {
 public:
  using Listener = std::function<void(const Json& payload)>;
  using SubscriptionId = uint64_t;

  explicit EventHub(Executor& executor) : executor_(executor) {}

  // Main thread only.
  SubscriptionId listen(const std::string& event, Listener listener);
  void unlisten(SubscriptionId id);

  // Any thread. Each listener is called later on the main thread; one that unsubscribed by then
  // is skipped.
  void broadcast(const std::string& event, const Json& payload);

 private:
  struct Entry {
    std::string event;
    std::shared_ptr<Listener> listener;
  };
  Executor& executor_;
  std::mutex mutex_;
  SubscriptionId next_ = 1;
  std::map<SubscriptionId, Entry> entries_;
};

}  // namespace tibbly::bridge
