#include "ui/shared/shared_ui_state.h"

#include <vector>

#include "ui/shared/messages.h"

namespace tibbly::ui {

SharedUiState::SharedUiState(std::string systemLanguage) : systemLanguage_(std::move(systemLanguage)) {
  record_.language = resolveLanguage(record_.languagePreference, systemLanguage_);
}

void SharedUiState::update(const std::function<void(UiStateRecord&)>& change) {
  const UiStateRecord prev = record_;
  change(record_);
  // A subscriber may unsubscribe itself or others while we notify.
  std::vector<std::weak_ptr<Subscriber>> targets;
  for (const auto& [id, s] : subscribers_) targets.push_back(s);
  const UiStateRecord next = record_;
  for (const auto& weak : targets) {
    if (auto s = weak.lock()) (*s)(next, prev);
  }
}

void SharedUiState::setState(const std::string& name) {
  update([&](UiStateRecord& r) { r.state = name; });
}

void SharedUiState::setSizePreset(const std::string& preset) {
  update([&](UiStateRecord& r) { r.sizePreset = preset; });
}

void SharedUiState::setAutoStart(bool flag) {
  update([&](UiStateRecord& r) { r.autoStart = flag; });
}

void SharedUiState::setDeviceAccess(const std::string& access) {
  update([&](UiStateRecord& r) { r.deviceAccess = access; });
}

void SharedUiState::setLanguagePreference(const std::string& choice) {
  update([&](UiStateRecord& r) {
    r.languagePreference = choice;
    r.language = resolveLanguage(choice, systemLanguage_);
  });
}

void SharedUiState::hydrate(const UiStateHydration& values) {
  update([&](UiStateRecord& r) {
    r.sizePreset = values.sizePreset;
    r.autoStart = values.autoStart;
    r.languagePreference = values.languagePreference;
    r.language = resolveLanguage(values.languagePreference, systemLanguage_);
  });
}

std::function<void()> SharedUiState::subscribe(Subscriber subscriber) {
  const uint64_t id = nextId_++;
  subscribers_.emplace(id, std::make_shared<Subscriber>(std::move(subscriber)));
  std::weak_ptr<bool> alive = alive_;
  return [this, id, alive] {
    if (alive.lock()) subscribers_.erase(id);
  };
}

}  // namespace tibbly::ui
