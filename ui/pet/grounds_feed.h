#pragma once
// Walking on windows in the running program: follows the setting (stored, and changed from the
// settings window), asks the core to watch the other programs' windows while it is on, and hands
// their tops to the pet scene.
#include <memory>
#include <optional>
#include <vector>

#include "ui/pet/scene/ports.h"
#include "ui/shared/bridge_client.h"

namespace tibbly::ui {

class GroundsFeed {
 public:
  // `changed` runs on the main thread with the current grounds (nothing while the setting is off).
  GroundsFeed(BridgeClient& client, scene::GroundsHandler changed);
  ~GroundsFeed();
  GroundsFeed(const GroundsFeed&) = delete;
  GroundsFeed& operator=(const GroundsFeed&) = delete;

 private:
  void switchTo(bool on);

  BridgeClient& client_;
  scene::GroundsHandler changed_;
  bool on_ = false;
  std::function<void()> unlistenSettings_, unlistenGrounds_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tibbly::ui
