#include "ui/shared/bridge_client.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QUrl>
#include <algorithm>

#include "tibbly/identity.h"
#include "ui/shared/asset_scope.h"

namespace tibbly::ui {

BridgeClient BridgeClient::detached(std::string appDataDir) {
  BridgeClient client;
  client.context_.appVersion = identity::kVersion;
  client.context_.appDataDir = std::move(appDataDir);
  return client;
}

BridgeClient::BridgeClient(bridge::PageContext context) : context_(std::move(context)) {}

BridgeClient::BridgeClient(BridgeClient&&) noexcept = default;
BridgeClient& BridgeClient::operator=(BridgeClient&&) noexcept = default;

BridgeClient::~BridgeClient() {
  if (context_.bridge && subscriptions_) {
    for (uint64_t id : *subscriptions_) context_.bridge->events().unlisten(id);
  }
}

void BridgeClient::invokeCommand(const std::string& name, const Json& args, Completion done, bridge::Answer answer) {
  if (!inShell()) {
    if (done && answer == bridge::Answer::Always) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), [done] { done(Json(nullptr)); }, Qt::QueuedConnection);
    }
    return;
  }
  context_.bridge->invoke(
      name, args,
      [done](const Expected<Json>& result) {
        if (done) done(result);
      },
      answer);
}

BridgeClient::Unsubscribe BridgeClient::listenEvent(const std::string& name, std::function<void(const Json&)> handler) {
  if (!inShell()) return [] {};
  bridge::Bridge* b = context_.bridge;
  const uint64_t id = b->events().listen(name, std::move(handler));
  subscriptions_->push_back(id);
  std::weak_ptr<std::vector<uint64_t>> subs = subscriptions_;
  return [b, id, subs] {
    b->events().unlisten(id);
    if (auto s = subs.lock()) s->erase(std::remove(s->begin(), s->end(), id), s->end());
  };
}

void BridgeClient::emitEvent(const std::string& name, const Json& payload) {
  if (inShell()) context_.bridge->events().broadcast(name, payload);
}

Expected<void> BridgeClient::startWindowDrag() {
  if (inShell() && context_.startDragging) return context_.startDragging();
  return {};
}

void BridgeClient::openExternalUrl(const std::string& url) {
  if (inShell() && context_.openUrl) context_.openUrl(url);
}

std::string BridgeClient::getAppVersion() const { return inShell() ? context_.appVersion : identity::kVersion; }

std::optional<std::string> BridgeClient::toAssetUrl(const std::string& path) const {
  auto inScope = pathInAssetScope(context_.appDataDir, QString::fromStdString(path));
  if (!inScope) return std::nullopt;
  return QUrl::fromLocalFile(*inScope).toString().toStdString();
}

}  // namespace tibbly::ui
