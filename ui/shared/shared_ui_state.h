#pragma once
// One window's in-memory UI state. Every setter notifies every subscriber with the new and the
// previous record, even when nothing changed; subscribers compare the fields they care about.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tibbly::ui {

struct UiStateRecord {
  std::string state = "idle";
  std::string sizePreset = "M";
  bool autoStart = false;
  std::string deviceAccess = "unknown";  // "unknown", "active", "unavailable"
  std::string languagePreference = "system";
  std::string language;  // "zh" or "en": the preference resolved against the system language
  bool operator==(const UiStateRecord&) const = default;
};

// What hydration replaces.
struct UiStateHydration {
  std::string sizePreset;
  bool autoStart = false;
  std::string languagePreference;
};

class SharedUiState {
 public:
  using Subscriber = std::function<void(const UiStateRecord& next, const UiStateRecord& prev)>;

  explicit SharedUiState(std::string systemLanguage);

  const UiStateRecord& get() const { return record_; }
  const std::string& systemLanguage() const { return systemLanguage_; }

  void setState(const std::string& name);
  void setSizePreset(const std::string& preset);
  void setAutoStart(bool flag);
  void setDeviceAccess(const std::string& access);
  void setLanguagePreference(const std::string& choice);
  void hydrate(const UiStateHydration& values);

  // Returns the unsubscribe; safe to call from inside a notification, and more than once.
  std::function<void()> subscribe(Subscriber subscriber);

 private:
  void update(const std::function<void(UiStateRecord&)>& change);

  std::string systemLanguage_;
  UiStateRecord record_;
  uint64_t nextId_ = 1;
  std::map<uint64_t, std::shared_ptr<Subscriber>> subscribers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tibbly::ui
