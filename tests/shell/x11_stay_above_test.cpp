// A window kept above the others, hidden and shown again before the window manager has let go of
// it: under a real openbox (e2e/x11_e2e.sh), held up with SIGSTOP so that the order is certain.
#include "shell/platform/x11/x11_stay_above.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "shell/platform/x11/xcb_replies.h"
#include "tests/support/qt_wait.h"

namespace tibbly::platform::x11 {
namespace {

// What the window manager says of the window: whether it keeps it above the others.
bool keptAbove(uint32_t window) {
  xcb_connection_t* c = qtConnection();
  const auto atoms = intern<2>(c, {"_NET_WM_STATE", "_NET_WM_STATE_ABOVE"});
  xcb_generic_error_t* e = nullptr;
  auto state = take(xcb_get_property_reply(c, xcb_get_property(c, 0, window, atoms[0], XCB_ATOM_ATOM, 0, 64), &e), e);
  if (!state) return false;
  const std::vector<xcb_atom_t> states = propertyValues<xcb_atom_t>(state.p);
  return std::find(states.begin(), states.end(), atoms[1]) != states.end();
}

// Mapped on the server: after the window manager has handled everything asked before.
bool viewable(uint32_t window) {
  xcb_connection_t* c = qtConnection();
  xcb_generic_error_t* e = nullptr;
  auto attributes = take(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &e), e);
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Every request made so far has reached the server.
void sync() {
  xcb_connection_t* c = qtConnection();
  xcb_generic_error_t* e = nullptr;
  (void)take(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), &e), e);
}

TEST(X11StayAbove, AWindowShownAgainBeforeTheManagerLetGoStaysAbove) {
  ASSERT_NE(qtConnection(), nullptr) << "needs Qt on X11";
  const char* wmPid = std::getenv("E2E_WM_PID");
  if (!wmPid) GTEST_SKIP() << "needs the window manager's process (E2E_WM_PID)";
  const pid_t wm = static_cast<pid_t>(std::atoi(wmPid));

  QWidget w(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  w.setGeometry(200, 150, 64, 64);
  (void)w.winId();
  ASSERT_TRUE(X11StayAbove::watch(w.windowHandle()));
  auto* keeper = w.windowHandle()->findChild<X11StayAbove*>();
  ASSERT_NE(keeper, nullptr);
  const auto id = static_cast<uint32_t>(w.winId());

  w.show();
  ASSERT_TRUE(test::processEventsUntil([&] { return w.windowHandle()->isExposed() && keptAbove(id); }))
      << "the window manager never showed the window above the others";
  test::processEventsUntil([] { return false; }, 100);
  EXPECT_EQ(keeper->requests(), 0) << "asked again though the manager kept the window above";

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The manager hears of the hiding only after the window asked to be shown again.
    ASSERT_EQ(kill(wm, SIGSTOP), 0);
    w.hide();
    w.show();
    sync();
    ASSERT_EQ(kill(wm, SIGCONT), 0);
    // Qt may still think the window exposed, and the state may still be the one it wrote.
    ASSERT_TRUE(test::processEventsUntil([&] { return viewable(id) && w.windowHandle()->isExposed(); }))
        << "the window manager never showed the window again";
    EXPECT_TRUE(test::processEventsUntil([&] { return keptAbove(id); }, 3000))
        << "shown again, the window is no longer kept above the others";
    EXPECT_EQ(keeper->requests(), round + 1);
  }
}

}  // namespace
}  // namespace tibbly::platform::x11
