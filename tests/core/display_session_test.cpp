// Which platform the program asks Qt for, from the session it finds.
#include "core/display_session.h"

#include <gtest/gtest.h>

namespace tibbly::core {
namespace {

using Opt = std::optional<std::string>;
const Opt unset;

struct Row {
  const char* what;
  SessionEnvironment env;  // QT_QPA_PLATFORM, XDG_SESSION_TYPE, WAYLAND_DISPLAY, DISPLAY, -platform
  bool canRun;
  const char* platform;  // "" keeps the user's choice
  const char* errorStart;
};

TEST(DecideSession, Table) {
  const char* wayland = "Tibbly needs X11 or XWayland on Linux, but this Wayland session has no XWayland";
  const char* none = "Tibbly needs X11 or XWayland on Linux, but no display was found";
  const Row rows[] = {
      {"X11 session", {unset, "x11", unset, ":0"}, true, "xcb", ""},
      {"plain X server, no session type", {unset, unset, unset, ":77"}, true, "xcb", ""},
      {"Wayland with XWayland", {unset, "wayland", "wayland-0", ":1"}, true, "xcb", ""},
      {"Wayland socket only, XWayland there", {unset, unset, "wayland-0", ":1"}, true, "xcb", ""},
      {"Wayland without XWayland", {unset, "wayland", "wayland-0", unset}, false, "", wayland},
      {"Wayland socket, DISPLAY empty", {unset, unset, "wayland-0", ""}, false, "", wayland},
      {"session type wayland, no socket", {unset, "wayland", unset, unset}, false, "", wayland},
      {"no display at all", {unset, "tty", unset, unset}, false, "", none},
      {"empty WAYLAND_DISPLAY is no Wayland", {unset, unset, "", unset}, false, "", none},
      {"user chose wayland", {"wayland", "wayland", "wayland-0", ":1"}, true, "", ""},
      {"user chose offscreen without any display", {"offscreen", unset, unset, unset}, true, "", ""},
      {"user chose xcb", {"xcb", "wayland", "wayland-0", unset}, true, "", ""},
      {"empty QT_QPA_PLATFORM is no choice", {"", "wayland", "wayland-0", ":1"}, true, "xcb", ""},
      {"-platform on the command line", {unset, "wayland", "wayland-0", unset, true}, true, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const SessionDecision d = decideSession(row.env);
    EXPECT_EQ(d.canRun, row.canRun);
    if (d.canRun) {
      EXPECT_EQ(d.platform, row.platform);
      EXPECT_TRUE(d.error.empty());
      EXPECT_FALSE(d.reason.empty());
    } else {
      EXPECT_EQ(d.error.rfind(row.errorStart, 0), 0u) << d.error;
      EXPECT_EQ(d.error.find('\n'), std::string::npos) << "one line on stderr";
    }
  }
}

TEST(DecideSession, LogNamesWhatWasFound) {
  const SessionDecision d = decideSession({unset, "wayland", "wayland-0", ":1"});
  EXPECT_EQ(d.reason, "X11 through XWayland in a Wayland session");
  EXPECT_EQ(d.sessionSummary, "XDG_SESSION_TYPE=\"wayland\" WAYLAND_DISPLAY=\"wayland-0\" DISPLAY=\":1\"");
  EXPECT_EQ(decideSession({}).sessionSummary, "XDG_SESSION_TYPE=unset WAYLAND_DISPLAY=unset DISPLAY=unset");
}

TEST(DecideSession, PlatformArgumentIsFoundOnTheCommandLine) {
  const char* with[] = {"tibbly", "-platform", "wayland"};
  const char* withLong[] = {"tibbly", "--platform", "offscreen"};
  const char* without[] = {"tibbly", "platform", "-style", "fusion"};
  EXPECT_TRUE(currentSessionEnvironment(3, const_cast<char**>(with)).platformArgument);
  EXPECT_TRUE(currentSessionEnvironment(3, const_cast<char**>(withLong)).platformArgument);
  EXPECT_FALSE(currentSessionEnvironment(4, const_cast<char**>(without)).platformArgument);
}

}  // namespace
}  // namespace tibbly::core
