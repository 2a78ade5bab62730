#pragma once
// Which Qt platform the program runs on under Linux, decided from the environment before Qt starts.
// The pet must place itself, stay above other windows and hear global input, which only X11 allows;
// in a Wayland session that means XWayland.
#include <optional>
#include <string>

namespace tibbly::core {

// The variables that matter, as found (nullopt: unset).
struct SessionEnvironment {
  std::optional<std::string> qtQpaPlatform;    // QT_QPA_PLATFORM
  std::optional<std::string> xdgSessionType;   // XDG_SESSION_TYPE
  std::optional<std::string> waylandDisplay;   // WAYLAND_DISPLAY
  std::optional<std::string> display;          // DISPLAY
  bool platformArgument = false;               // -platform given on the command line
};

struct SessionDecision {
  bool canRun = true;
  // The platform to ask Qt for ("xcb"); empty keeps the user's own QT_QPA_PLATFORM.
  std::string platform;
  // For the start-up log: why this platform, and what was found.
  std::string reason;
  std::string sessionSummary;
  // When the program cannot run: the whole message for stderr.
  std::string error;
};

SessionDecision decideSession(const SessionEnvironment& env);

// The current process's environment and command line.
SessionEnvironment currentSessionEnvironment(int argc, char** argv);

}  // namespace tibbly::core
