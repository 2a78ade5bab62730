#include "shell/preferences/store.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "shell/files/atomic_file.h"

namespace tibbly::preferences {

namespace {

std::string utcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
  return text;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

Expected<std::string> moveAside(const std::string& path) {
  const std::string base = path + ".corrupt-" + utcStamp();
  std::string target = base;
  for (int n = 2; exists(target); ++n) target = base + "-" + std::to_string(n);
  if (std::rename(path.c_str(), target.c_str()) != 0) {
    return fail("unable to move aside " + path + ": " + files::osError(errno));
  }
  return target;
}

// A save cut short (power loss, SIGKILL) leaves its temporary file behind. One older than a minute
// belongs to no save still running, in this process or another.
void removeStaleTemporaries(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string prefix = "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const std::time_t cutoff = std::time(nullptr) - 60;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string full = folder + "/" + name;
    struct stat st {};
    if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < cutoff) ::unlink(full.c_str());
  }
  ::closedir(dir);
}

// Copying and writing a JSON value recurse once per level: a file of a million brackets would
// overflow the stack at the first copy or save. Anything deeper than this is damage.
constexpr int kMaxNesting = 100;

// The file's object, or null for anything else (not JSON, not an object, nested too deep).
Json parseSettings(const std::string& bytes) {
  bool tooDeep = false;
  Json parsed = Json::parse(
      bytes,
      [&](int depth, Json::parse_event_t event, Json&) {
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= kMaxNesting) tooDeep = true;
        return !tooDeep;  // drops what is read from here on, without building it
      },
      /*allow_exceptions=*/false);
  if (tooDeep || !parsed.is_object()) return nullptr;
  return parsed;
}

}  // namespace

PreferencesStore::PreferencesStore(std::string path, Json values, std::optional<std::string> movedAside)
    : path_(std::move(path)), values_(std::move(values)), movedAside_(std::move(movedAside)) {}

Expected<std::unique_ptr<PreferencesStore>> PreferencesStore::open(std::string path) {
  bool tooLarge = false;
  auto bytes = files::readFileIfExists(path, kSettingsFileLimit, &tooLarge);
  if (!bytes && !tooLarge) return fail(bytes.error());
  removeStaleTemporaries(path);
  Json values = Json::object();
  std::optional<std::string> movedAside;
  if (tooLarge || *bytes) {
    Json parsed = tooLarge ? Json(nullptr) : parseSettings(**bytes);
    if (parsed.is_object()) {
      values = std::move(parsed);
    } else {
      // Truncated, garbage, the wrong type, absurdly deep or large: keep it for the user rather than
      // write over it.
      auto target = moveAside(path);
      if (!target) return fail(target.error());
      movedAside = *target;
    }
  }
  return std::unique_ptr<PreferencesStore>(new PreferencesStore(std::move(path), std::move(values), std::move(movedAside)));
}

std::optional<Json> PreferencesStore::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return *it;
}

void PreferencesStore::set(const std::string& key, Json value) {
  {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
    ++revision_;
  }
  changed();
}

bool PreferencesStore::remove(const std::string& key) {
  {
    std::lock_guard lock(mutex_);
    if (values_.erase(key) == 0) return false;
    ++revision_;
  }
  changed();
  return true;
}

Json PreferencesStore::entries() const {
  std::lock_guard lock(mutex_);
  return values_;
}

bool PreferencesStore::dirty() const {
  std::lock_guard lock(mutex_);
  return revision_ != savedRevision_;
}

Expected<void> PreferencesStore::save() {
  std::lock_guard lock(mutex_);
  if (revision_ == savedRevision_) return {};
  // Text that is not valid UTF-8 must not make the whole file unwritable.
  const std::string text = values_.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  const auto slash = path_.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (auto r = files::createDirectories(path_.substr(0, slash), 0700); !r) return r;
  }
  if (auto r = files::writeFileAtomically(path_, text, 0600); !r) return r;
  savedRevision_ = revision_;
  return {};
}

void PreferencesStore::setOnChange(std::function<void()> onChange) {
  std::lock_guard lock(mutex_);
  onChange_ = std::move(onChange);
}

void PreferencesStore::changed() {
  std::function<void()> onChange;
  {
    std::lock_guard lock(mutex_);
    onChange = onChange_;
  }
  if (onChange) onChange();
}

}  // namespace tibbly::preferences
