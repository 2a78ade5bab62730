#include "core/display_session.h"

#include <cstdlib>

namespace tibbly::core {

namespace {

// An empty variable counts as unset, as it does for Qt and Xlib.
bool isSet(const std::optional<std::string>& v) { return v && !v->empty(); }

std::string shown(const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : "unset"; }

std::optional<std::string> fromEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

}  // namespace

SessionDecision decideSession(const SessionEnvironment& env) {
  SessionDecision d;
  d.sessionSummary = "XDG_SESSION_TYPE=" + shown(env.xdgSessionType) + " WAYLAND_DISPLAY=" +
                     shown(env.waylandDisplay) + " DISPLAY=" + shown(env.display);
  // The user's own choice always wins, whatever it is.
  if (isSet(env.qtQpaPlatform) || env.platformArgument) {
    d.reason = "chosen by the user";
    return d;
  }

  d.platform = "xcb";
  const bool wayland = isSet(env.waylandDisplay) || env.xdgSessionType == "wayland";
  if (isSet(env.display)) {
    d.reason = wayland ? "X11 through XWayland in a Wayland session" : "X11 display";
    return d;
  }

  d.canRun = false;
  if (wayland) {
    d.error =
        "Tibbly needs X11 or XWayland on Linux, but this Wayland session has no XWayland (DISPLAY is not set). "
        "Install XWayland (Debian and Ubuntu: sudo apt install xwayland) and enable it in your compositor, "
        "or log in to an X11 session, then start Tibbly again.";
  } else {
    d.error =
        "Tibbly needs X11 or XWayland on Linux, but no display was found (DISPLAY is not set). "
        "Start Tibbly from a desktop session, or set DISPLAY to a running X server.";
  }
  return d;
}

SessionEnvironment currentSessionEnvironment(int argc, char** argv) {
  SessionEnvironment env{fromEnv("QT_QPA_PLATFORM"), fromEnv("XDG_SESSION_TYPE"), fromEnv("WAYLAND_DISPLAY"),
                         fromEnv("DISPLAY")};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-platform" || a == "--platform") env.platformArgument = true;
  }
  return env;
}

}  // namespace tibbly::core
