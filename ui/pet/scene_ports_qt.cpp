#include "ui/pet/scene_ports_qt.h"

#include <QDateTime>
#include <QLoggingCategory>

#include "ui/pet/grounds_feed.h"
#include "ui/shared/messages.h"
#include "ui/shared/preferences.h"

Q_LOGGING_CATEGORY(lcPetScene, "tibbly.pet")

namespace tibbly::ui {

QtScenePorts::QtScenePorts(BridgeClient& client, std::shared_ptr<SharedUiState> uiState, std::function<void()> afterEach)
    : client_(client), uiState_(std::move(uiState)), afterEach_(std::move(afterEach)) {
  clock_.start();
  language_ = uiState_->get().language;
  wallAtStart_ = static_cast<double>(QDateTime::currentMSecsSinceEpoch());
}

double QtScenePorts::sceneNow() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }

// System time that never jumps: a clock change must not stall or hurry the pet's timers.
double QtScenePorts::wallNow() const { return wallAtStart_ + sceneNow(); }

double QtScenePorts::random() { return std::uniform_real_distribution<double>(0, 1)(random_); }

template <typename F>
auto QtScenePorts::thenPoke(F f) {
  std::weak_ptr<bool> alive = alive_;
  return [this, alive, f = std::move(f)](auto&&... args) {
    if (alive.expired()) return;
    f(std::forward<decltype(args)>(args)...);
    if (!alive.expired() && afterEach_) afterEach_();
  };
}

void QtScenePorts::invoke(const std::string& command, const Json& args, scene::CommandDone done) {
  client_.invokeCommand(command, args, thenPoke([done](const Expected<Json>& r) {
                          if (done) done(r);
                        }));
}

void QtScenePorts::send(const std::string& command, const Json& args, scene::CommandFailed failed) {
  client_.invokeCommand(command, args, thenPoke([failed](const Expected<Json>& r) {
                          if (!r && failed) failed(r.error());
                        }),
                        bridge::Answer::FailureOnly);
}

scene::Unsubscribe QtScenePorts::listen(const std::string& event, std::function<void(const Json&)> handler) {
  return client_.listenEvent(event, thenPoke([handler](const Json& payload) { handler(payload); }));
}

void QtScenePorts::loadPosition(std::function<void(const Expected<std::optional<scene::RememberedPosition>>&)> done) {
  loadPetWindowPosition(client_, thenPoke([done](Expected<std::optional<PetWindowPosition>> r) {
                          if (!r) return done(Error{r.error()});
                          std::optional<scene::RememberedPosition> p;
                          if (*r) p = scene::RememberedPosition{(*r)->x, (*r)->y};
                          done(p);
                        }));
}

void QtScenePorts::savePosition(scene::RememberedPosition position, std::function<void(const Expected<void>&)> done) {
  savePetWindowPosition(client_, {position.x, position.y}, thenPoke([done](Expected<void> r) { done(r); }));
}

scene::Unsubscribe QtScenePorts::subscribeUiState(std::function<void(const scene::UiStateChange&)> handler) {
  return uiState_->subscribe([handler](const UiStateRecord& next, const UiStateRecord& prev) {
    handler({next.sizePreset, prev.sizePreset, next.deviceAccess, prev.deviceAccess});
  });
}

std::string QtScenePorts::translate(const std::string& key) const { return ui::translate(language_, key); }

scene::Unsubscribe QtScenePorts::watchGrounds(scene::GroundsHandler changed) {
  auto feed = std::make_shared<GroundsFeed>(client_, thenPoke([changed](const auto& grounds) { changed(grounds); }));
  return [feed]() mutable { feed.reset(); };
}

void QtScenePorts::warn(const std::string& line) { qCWarning(lcPetScene).noquote() << QString::fromStdString(line); }

void QtScenePorts::trace(const std::string& line) { qCDebug(lcPetScene).noquote() << QString::fromStdString(line); }

}  // namespace tibbly::ui
