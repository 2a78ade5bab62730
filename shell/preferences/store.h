#pragma once
// The key-value JSON store behind the preferences file: one JSON object, members set one at a
// time, saved whole and atomically. Members nobody asked about stay as they are.
#include <functional>
#include <memory>
#include <mutex>
#include <cstdint>
#include <optional>
#include <string>

#include "format/json.h"
#include "format/expected.h"

namespace tibbly::preferences {

// Six small members and whatever else the user keeps there: a file larger than this is damage.
inline constexpr uint64_t kSettingsFileLimit = 1 << 20;

class PreferencesStore {
 public:
  // A missing file is an empty store (the first save creates it and its folder). A FIFO, device or
  // folder in its place is an error (never waited on). A file that is larger than
  // kSettingsFileLimit or not a JSON object is moved aside as "<name>.corrupt-<UTC time>", never overwritten; the store
  // then starts empty and movedAside() names where the old file went.
  static Expected<std::unique_ptr<PreferencesStore>> open(std::string path);

  // Nothing when the member is absent.
  std::optional<Json> get(const std::string& key) const;
  void set(const std::string& key, Json value);
  bool remove(const std::string& key);
  Json entries() const;

  bool dirty() const;
  // Writes the whole object when something changed since the last save.
  Expected<void> save();

  // Runs after every change, on the thread that made it (automatic saving hangs off this).
  void setOnChange(std::function<void()> onChange);

  const std::string& path() const { return path_; }
  const std::optional<std::string>& movedAside() const { return movedAside_; }

 private:
  PreferencesStore(std::string path, Json values, std::optional<std::string> movedAside);
  void changed();

  const std::string path_;
  mutable std::mutex mutex_;
  Json values_;
  uint64_t revision_ = 0;
  uint64_t savedRevision_ = 0;
  std::function<void()> onChange_;
  std::optional<std::string> movedAside_;
};

}  // namespace tibbly::preferences
