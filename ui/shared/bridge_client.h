#pragma once
// The only way a UI layer reaches the core. Detached (no core): commands resolve to nothing,
// events never arrive, and the version is the built-in one.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format/json.h"
#include "shell/bridge/page_context.h"
#include "format/expected.h"

namespace tibbly::ui {

class BridgeClient {
 public:
  using Completion = std::function<void(const Expected<Json>&)>;
  using Unsubscribe = std::function<void()>;

  static BridgeClient detached(std::string appDataDir = {});
  explicit BridgeClient(bridge::PageContext context);
  ~BridgeClient();
  BridgeClient(BridgeClient&&) noexcept;
  BridgeClient& operator=(BridgeClient&&) noexcept;

  bool inShell() const { return context_.bridge != nullptr; }

  // The completion always runs later on the main thread, never inside this call; with
  // Answer::FailureOnly it runs only for a failure.
  void invokeCommand(const std::string& name, const Json& args, Completion done,
                     bridge::Answer answer = bridge::Answer::Always);
  Unsubscribe listenEvent(const std::string& name, std::function<void(const Json&)> handler);
  void emitEvent(const std::string& name, const Json& payload);
  // Hands the window to the system's native drag; nothing happens without the core.
  Expected<void> startWindowDrag();
  void openExternalUrl(const std::string& url);
  std::string getAppVersion() const;
  // A loadable reference for files below <appdata>/pets/ only.
  std::optional<std::string> toAssetUrl(const std::string& path) const;

  const bridge::PageContext& context() const { return context_; }

 private:
  BridgeClient() = default;
  bridge::PageContext context_;
  // Subscriptions made through this client end with it.
  std::shared_ptr<std::vector<uint64_t>> subscriptions_ = std::make_shared<std::vector<uint64_t>>();
};

}  // namespace tibbly::ui
