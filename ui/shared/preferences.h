#pragma once
// The preferences of "settings.json" and the operations that read and change them. All are
// asynchronous: completions run later on the main thread, never inside the call (`done` may be
// empty). Inside the shell they use the process's one store; detached, a JSON file standing in for
// the browser's storage entry ("kipper-settings.json" in the data folder given to the client).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "format/json.h"
#include "format/expected.h"
#include "ui/shared/bridge_client.h"
#include "ui/shared/shared_ui_state.h"

namespace tibbly::ui {

struct PetWindowPosition {
  double x = 0, y = 0;
  bool operator==(const PetWindowPosition&) const = default;
};

struct Preferences {
  std::string sizePreset = "M";
  bool autoStart = false;
  std::string selectedPetId = "zizer-izuzari";
  std::optional<PetWindowPosition> position;
  bool onboardingSeen = false;
  std::string languagePreference = "system";
  bool walkOnWindows = false;  // the pet stands on other programs' windows
  bool operator==(const Preferences&) const = default;
};

const Preferences& preferenceDefaults();

// The stored object laid over the defaults: a member that is absent, null, of the wrong type or
// outside its listed values takes its default, without affecting the others.
Preferences decodePreferences(const Json& stored);

void readPreferences(BridgeClient& client, std::function<void(Expected<Preferences>)> done);
void writePreference(BridgeClient& client, const std::string& key, const Json& value,
                     std::function<void(Expected<void>)> done);

void savePetWindowPosition(BridgeClient& client, PetWindowPosition position, std::function<void(Expected<void>)> done);
void loadPetWindowPosition(BridgeClient& client, std::function<void(Expected<std::optional<PetWindowPosition>>)> done);
void isOnboardingSeen(BridgeClient& client, std::function<void(Expected<bool>)> done);
void markOnboardingSeen(BridgeClient& client, std::function<void(Expected<void>)> done);
void readSelectedPetId(BridgeClient& client, std::function<void(Expected<std::string>)> done);
void writeSelectedPetId(BridgeClient& client, const std::string& id, std::function<void(Expected<void>)> done);

// Once per window at start: fills the state from the preferences (start at login from the
// system's registration when it answers) and switches the core's menus to the stored language.
void hydrateFromPreferences(BridgeClient& client, const std::shared_ptr<SharedUiState>& state,
                            std::function<void(Expected<void>)> done);

// The settings window's controls.
void changeSizePreset(BridgeClient& client, const std::shared_ptr<SharedUiState>& state, const std::string& preset,
                      std::function<void(Expected<void>)> done);
// Stores the flag and tells every window ("settings-changed" with `walkOnWindows`).
void changeWalkOnWindows(BridgeClient& client, bool flag, std::function<void(Expected<void>)> done);
// When the system refuses, neither the state nor the file changes.
void changeAutoStart(BridgeClient& client, const std::shared_ptr<SharedUiState>& state, bool flag,
                     std::function<void(Expected<void>)> done);
void changeLanguagePreference(BridgeClient& client, const std::shared_ptr<SharedUiState>& state,
                              const std::string& choice, std::function<void(Expected<void>)> done);

}  // namespace tibbly::ui
