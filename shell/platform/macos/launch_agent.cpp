#include "shell/platform/macos/launch_agent.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "shell/files/atomic_file.h"

namespace tibbly::platform::macos {

namespace {

std::string xmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

LaunchAgentAutostart::LaunchAgentAutostart(std::string program, std::string bundleId)
    : program_(std::move(program)), bundleId_(std::move(bundleId)) {}

Expected<std::string> LaunchAgentAutostart::plistPath() const {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return fail("the user's home folder is unknown");
  return std::string(home) + "/Library/LaunchAgents/" + bundleId_ + ".plist";
}

Expected<bool> LaunchAgentAutostart::isEnabled() {
  auto path = plistPath();
  if (!path) return fail("unable to read start at login: " + path.error());
  // Ours is a few lines; anything far larger, or not a plain file, is not something we wrote.
  auto bytes = files::readFileIfExists(*path, 65536);
  if (!bytes) return fail("unable to read start at login: " + bytes.error());
  if (!*bytes) return false;
  // Ours when it names this program; launchd ignores an agent marked Disabled.
  const bool ours = (*bytes)->find("<string>" + xmlEscape(program_) + "</string>") != std::string::npos;
  const bool disabled = (*bytes)->find("<key>Disabled</key>\n  <true/>") != std::string::npos;
  return ours && !disabled;
}

Expected<void> LaunchAgentAutostart::enable() {
  auto path = plistPath();
  if (!path) return fail("unable to enable start at login: " + path.error());
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "  <key>Label</key>\n"
      "  <string>" + xmlEscape(bundleId_) + "</string>\n"
      "  <key>ProgramArguments</key>\n"
      "  <array>\n"
      "    <string>" + xmlEscape(program_) + "</string>\n"
      "  </array>\n"
      "  <key>RunAtLoad</key>\n"
      "  <true/>\n"
      "</dict>\n"
      "</plist>\n";
  const std::string folder = path->substr(0, path->find_last_of('/'));
  if (auto r = files::createDirectories(folder, 0755); !r) return fail("unable to enable start at login: " + r.error());
  if (auto r = files::writeFileAtomically(*path, text, 0644); !r) return fail("unable to enable start at login: " + r.error());
  return {};
}

Expected<void> LaunchAgentAutostart::disable() {
  auto path = plistPath();
  if (!path) return fail("unable to disable start at login: " + path.error());
  if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
    return fail("unable to disable start at login: unable to remove " + *path + ": " + files::osError(errno));
  }
  return {};
}

}  // namespace tibbly::platform::macos
