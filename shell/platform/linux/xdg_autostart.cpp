#include "shell/platform/linux/xdg_autostart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "shell/files/atomic_file.h"

namespace tibbly::platform::linux_desktop {

namespace {

constexpr uint64_t kEntryLimit = 65536;

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// A string value's escapes: \s \n \t \r \\.
std::string unescapeValue(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    switch (v[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; out += v[i];
    }
  }
  return out;
}

// One argument of an Exec line, always quoted: inside double quotes ", `, $ and \ take a
// backslash, a literal % is %%, and the string value then doubles every backslash.
std::string quoteExecArgument(const std::string& arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

// The [Desktop Entry] group's keys (unlocalised), or nothing when there is no such group.
std::optional<std::map<std::string, std::string>> desktopEntryGroup(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  bool inGroup = false;
  bool found = false;
  std::map<std::string, std::string> keys;
  while (std::getline(in, line)) {
    const std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    if (t[0] == '[') {
      inGroup = t == "[Desktop Entry]";
      found = found || inGroup;
      continue;
    }
    if (!inGroup) continue;
    const auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    keys.emplace(trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
  }
  if (!found) return std::nullopt;
  return keys;
}

Expected<void> syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail("unable to open " + folder + ": " + files::osError(errno));
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (rc != 0) return fail("unable to sync " + folder + ": " + files::osError(err));
  return {};
}

}  // namespace

std::optional<std::string> execProgram(const std::string& execValue) {
  const std::string v = unescapeValue(execValue);
  size_t i = v.find_first_not_of(" \t");
  if (i == std::string::npos) return std::nullopt;
  std::string program;
  if (v[i] == '"') {
    for (++i; i < v.size(); ++i) {
      if (v[i] == '"') return program;
      if (v[i] == '\\' && i + 1 < v.size()) {
        ++i;
      } else if (v[i] == '%' && i + 1 < v.size() && v[i + 1] == '%') {
        ++i;
      }
      program += v[i];
    }
    return std::nullopt;  // no closing quote
  }
  for (; i < v.size() && v[i] != ' ' && v[i] != '\t'; ++i) {
    if (v[i] == '%' && i + 1 < v.size() && v[i + 1] == '%') ++i;
    program += v[i];
  }
  return program;
}

XdgAutostart::XdgAutostart(std::string program, std::string bundleId, std::string productName, std::string description)
    : program_(std::move(program)),
      bundleId_(std::move(bundleId)),
      productName_(std::move(productName)),
      description_(std::move(description)) {}

Expected<std::string> XdgAutostart::entryPath() const {
  // A relative XDG_CONFIG_HOME is invalid and must be ignored.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return fail("the user's configuration folder is unknown");
    base = std::string(home) + "/.config";
  }
  return base + "/autostart/" + bundleId_ + ".desktop";
}

Expected<std::string> XdgAutostart::entryText() const {
  if (program_.empty() || program_[0] != '/') return fail("the program path is not absolute: " + program_);
  for (unsigned char c : program_) {
    if (c < 0x20 || c == 0x7f) return fail("the program path contains a control character");
  }
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Version=1.0\n";
  text += "Name=" + productName_ + "\n";
  text += "Comment=" + description_ + "\n";
  text += "Exec=" + quoteExecArgument(program_) + "\n";
  text += "Terminal=false\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

Expected<bool> XdgAutostart::isEnabled() {
  auto path = entryPath();
  if (!path) return fail("unable to read start at login: " + path.error());
  // Ours is a few lines; anything far larger, or not a plain file, is not something we wrote.
  auto bytes = files::readFileIfExists(*path, kEntryLimit);
  if (!bytes) return fail("unable to read start at login: " + bytes.error());
  if (!*bytes) return false;
  auto group = desktopEntryGroup(**bytes);
  if (!group) return false;
  const auto exec = group->find("Exec");
  if (exec == group->end() || execProgram(exec->second) != program_) return false;
  const auto hidden = group->find("Hidden");
  if (hidden != group->end() && hidden->second == "true") return false;
  const auto gnome = group->find("X-GNOME-Autostart-enabled");
  if (gnome != group->end() && gnome->second == "false") return false;
  return true;
}

Expected<void> XdgAutostart::enable() {
  auto path = entryPath();
  if (!path) return fail("unable to enable start at login: " + path.error());
  auto text = entryText();
  if (!text) return fail("unable to enable start at login: " + text.error());
  const std::string folder = path->substr(0, path->find_last_of('/'));
  if (auto r = files::createDirectories(folder, 0700); !r) return fail("unable to enable start at login: " + r.error());
  if (auto r = files::writeFileAtomically(*path, *text, 0644); !r) {
    return fail("unable to enable start at login: " + r.error());
  }
  return {};
}

Expected<void> XdgAutostart::disable() {
  auto path = entryPath();
  if (!path) return fail("unable to disable start at login: " + path.error());
  if (::unlink(path->c_str()) != 0) {
    if (errno == ENOENT) return {};
    return fail("unable to disable start at login: unable to remove " + *path + ": " + files::osError(errno));
  }
  if (auto r = syncFolder(path->substr(0, path->find_last_of('/'))); !r) {
    return fail("unable to disable start at login: " + r.error());
  }
  return {};
}

}  // namespace tibbly::platform::linux_desktop
