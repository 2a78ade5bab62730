// Pure moves of a frameless window handed to Qt directly: which notices are taken from Qt, and a
// real window moved under a real window manager, whose geometry Qt must keep right. Run under
// Xvfb by e2e/x11_e2e.sh.
#include "shell/platform/x11/x11_move_notices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMoveEvent>
#include <QAbstractNativeEventFilter>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <xcb/xcb.h>

#include "shell/platform/x11/x11_window_move.h"
#include "shell/platform/x11/xcb_replies.h"

namespace tibbly::platform::x11 {
namespace {

TEST(X11MoveNotices, OnlyTheManagersNoticeOfAPureMoveWithinTheScreenIsTaken) {
  const QRect current(100, 200, 176, 176), screen(0, 0, 1280, 800);
  struct Case {
    const char* name;
    MoveNotice notice;
    bool taken;
  };
  const Case cases[] = {
      {"moved a pixel", {true, 101, 200, 176, 176}, true},
      {"moved to the screen's corner", {true, 1280 - 176, 800 - 176, 176, 176}, true},
      {"from the server: parent coordinates", {false, 101, 200, 176, 176}, false},
      {"resized", {true, 101, 200, 200, 176}, false},
      {"resized in place", {true, 100, 200, 176, 170}, false},
      {"not moved", {true, 100, 200, 176, 176}, false},
      {"partly past the screen's edge (another screen may take it)", {true, 1200, 200, 176, 176}, false},
      {"left of the screen", {true, -1, 200, 176, 176}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isPureMove(c.notice, current, screen), c.taken);
  }
}

void waitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

class MoveCounter final : public QObject {
 public:
  int moves = 0;
  QPoint last;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Move) {
      ++moves;
      last = static_cast<QMoveEvent*>(e)->pos();
    }
    return false;
  }
};

// Moved a pixel at a time by single requests, as a walk moves it: Qt's window and widget follow
// to the last pixel with move events, and a resize still reaches Qt as one.
TEST(X11MoveNotices, AWindowMovedByRequestsKeepsItsGeometryInQt) {
  ASSERT_NE(qtConnection(), nullptr) << "needs Qt on X11";
  QWidget w(nullptr, Qt::Window | Qt::FramelessWindowHint);
  w.setGeometry(100, 120, 80, 60);
  w.show();
  waitFor([&] { return w.windowHandle()->isExposed() && w.pos() == QPoint(100, 120); });
  ASSERT_TRUE(w.windowHandle()->isExposed()) << "the window manager never showed the window";
  ASSERT_TRUE(X11MoveNotices::watch(w.windowHandle()));
  MoveCounter counter;
  w.installEventFilter(&counter);
  for (int i = 1; i <= 30; ++i) {
    ASSERT_TRUE(moveTopLevel(static_cast<uint64_t>(w.winId()), 100 + i, 120));
    QApplication::processEvents();
  }
  waitFor([&] { return w.pos() == QPoint(130, 120); });
  EXPECT_EQ(w.pos(), QPoint(130, 120));
  EXPECT_EQ(w.windowHandle()->geometry(), QRect(130, 120, 80, 60));
  EXPECT_EQ(w.size(), QSize(80, 60));
  EXPECT_GT(counter.moves, 0);
  EXPECT_EQ(counter.last, QPoint(130, 120));

  w.resize(90, 70);
  waitFor([&] { return w.windowHandle()->geometry().size() == QSize(90, 70); });
  EXPECT_EQ(w.windowHandle()->geometry(), QRect(130, 120, 90, 70));
  w.removeEventFilter(&counter);
}

// The structure notices that reach this program for one window.
class NoticeCounter final : public QAbstractNativeEventFilter {
 public:
  explicit NoticeCounter(uint32_t window) : window_(window) { QCoreApplication::instance()->installNativeEventFilter(this); }
  ~NoticeCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
  int configures = 0;
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    if (type == "xcb_generic_event_t" && (e->response_type & ~0x80) == XCB_CONFIGURE_NOTIFY &&
        static_cast<const xcb_configure_notify_event_t*>(message)->window == window_) {
      ++configures;
    }
    return false;
  }

 private:
  uint32_t window_;
};

struct ServerView {
  QPoint position;  // root coordinates
  bool hearsStructure = false;
};

// Where the server has the window, and whether this program listens to its structure notices.
ServerView serverView(uint32_t window) {
  xcb_connection_t* c = qtConnection();
  xcb_generic_error_t* e = nullptr;
  auto attributes = take(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &e), e);
  auto geometry = take(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), &e), e);
  if (!attributes || !geometry) return {};
  auto where = take(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, geometry->root, 0, 0), &e), e);
  return {where ? QPoint(where->dst_x, where->dst_y) : QPoint(),
          (attributes->your_event_mask & XCB_EVENT_MASK_STRUCTURE_NOTIFY) != 0};
}

// A frameless window shown by the window manager at (100, 120) and watched.
struct ShownWindow {
  QWidget widget{nullptr, Qt::Window | Qt::FramelessWindowHint};
  uint32_t id = 0;
  explicit ShownWindow(QPoint at = {100, 120}) {
    widget.setGeometry(QRect(at, QSize(80, 60)));
    widget.show();
    waitFor([&] { return widget.windowHandle()->isExposed() && widget.pos() == at; });
    id = static_cast<uint32_t>(widget.winId());
  }
  bool ready() { return widget.windowHandle()->isExposed() && X11MoveNotices::watch(widget.windowHandle()); }
};

void waitQuietOut() {
  QElapsedTimer t;
  t.start();
  waitFor([&] { return t.elapsed() > X11MoveNotices::kQuietMs + 150; });
}

// A walk's run of moves: Qt follows each one as it is asked for, no notice wakes the program
// while the run lasts, and afterwards the window listens again and Qt agrees with the server.
TEST(X11MoveNotices, OurOwnRunOfMovesIsNotHeardAndQtFollowsEachAtOnce) {
  ASSERT_NE(qtConnection(), nullptr) << "needs Qt on X11";
  ShownWindow w;
  ASSERT_TRUE(w.ready()) << "the window manager never showed the window";
  NoticeCounter notices(w.id);
  MoveCounter counter;
  w.widget.installEventFilter(&counter);
  for (int i = 1; i <= 30; ++i) {
    ASSERT_TRUE(X11MoveNotices::move(w.id, 100 + i, 120));
    EXPECT_EQ(w.widget.pos(), QPoint(100 + i, 120)) << "Qt follows the move at once";
    QApplication::processEvents();
  }
  EXPECT_EQ(counter.moves, 30);
  EXPECT_EQ(counter.last, QPoint(130, 120));
  QThread::msleep(100);  // time for any notice to arrive
  QApplication::processEvents();
  EXPECT_EQ(notices.configures, 0) << "a notice per move wakes the program for nothing";
  EXPECT_FALSE(serverView(w.id).hearsStructure);
  EXPECT_EQ(serverView(w.id).position, QPoint(130, 120));

  waitQuietOut();
  EXPECT_TRUE(serverView(w.id).hearsStructure) << "listening again once the moves stop";
  EXPECT_EQ(w.widget.windowHandle()->geometry(), QRect(130, 120, 80, 60));
  EXPECT_EQ(w.widget.pos(), QPoint(130, 120));
  w.widget.resize(90, 70);
  waitFor([&] { return w.widget.windowHandle()->geometry().size() == QSize(90, 70); });
  EXPECT_EQ(w.widget.windowHandle()->geometry(), QRect(130, 120, 90, 70));
  w.widget.removeEventFilter(&counter);
}

// A window listens again once its own moves stop, also while another window's run goes on.
TEST(X11MoveNotices, EachWindowListensAgainOnceItsOwnMovesStop) {
  ASSERT_NE(qtConnection(), nullptr) << "needs Qt on X11";
  ShownWindow still, walking({300, 120});
  ASSERT_TRUE(still.ready() && walking.ready()) << "the window manager never showed the windows";
  ASSERT_TRUE(X11MoveNotices::move(still.id, 110, 120));
  ASSERT_FALSE(serverView(still.id).hearsStructure);
  QElapsedTimer t;
  t.start();
  bool heard = false;
  for (int i = 1; !heard && t.elapsed() < 4 * X11MoveNotices::kQuietMs; ++i) {
    ASSERT_TRUE(X11MoveNotices::move(walking.id, 300 + i, 120));
    waitFor([&] { return t.elapsed() > 20 * i; });
    heard = serverView(still.id).hearsStructure;
  }
  EXPECT_TRUE(heard) << "the other window's moves kept this one deaf";
  EXPECT_EQ(still.widget.pos(), QPoint(110, 120));
  waitQuietOut();
  EXPECT_TRUE(serverView(walking.id).hearsStructure) << "listening again once the moves stop";
}

// A notice of an older move that is already on its way when a run of moves starts must not put
// Qt back there: the next step of a walk would start from it.
TEST(X11MoveNotices, ANoticeSentBeforeTheRunDoesNotPutQtBack) {
  ASSERT_NE(qtConnection(), nullptr) << "needs Qt on X11";
  ShownWindow w;
  ASSERT_TRUE(w.ready()) << "the window manager never showed the window";
  xcb_connection_t* other = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(other), 0);
  xcb_configure_notify_event_t old{};
  old.response_type = XCB_CONFIGURE_NOTIFY;
  old.event = w.id;
  old.window = w.id;
  old.x = 400;
  old.y = 300;
  old.width = 80;
  old.height = 60;
  char bytes[32] = {};
  std::memcpy(bytes, &old, sizeof old);
  xcb_send_event(other, 0, w.id, XCB_EVENT_MASK_STRUCTURE_NOTIFY, bytes);
  std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));  // delivered by now
  ASSERT_TRUE(X11MoveNotices::move(w.id, 101, 120));
  for (int i = 0; i < 5; ++i) {
    QThread::msleep(20);
    QApplication::processEvents();
  }
  EXPECT_EQ(w.widget.pos(), QPoint(101, 120));
  waitQuietOut();
  EXPECT_EQ(w.widget.pos(), QPoint(101, 120));
  xcb_disconnect(other);
}

// Whatever the window manager or another program does to the window while it is not listening
// reaches Qt once it listens again: a move elsewhere, and a hide it must not miss.
TEST(X11MoveNotices, WhatHappensWhileNotListeningReachesQtAfterwards) {
  ASSERT_NE(qtConnection(), nullptr) << "needs Qt on X11";
  ShownWindow w;
  ASSERT_TRUE(w.ready()) << "the window manager never showed the window";
  ASSERT_TRUE(X11MoveNotices::move(w.id, 110, 120));
  // Another client moves it: the window manager carries that out without us hearing of it.
  xcb_connection_t* other = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(other), 0);
  const uint32_t there[] = {300, 200};
  xcb_configure_window(other, w.id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, there);
  xcb_flush(other);
  waitFor([&] { return serverView(w.id).position == QPoint(300, 200); });
  ASSERT_EQ(serverView(w.id).position, QPoint(300, 200));
  EXPECT_EQ(w.widget.pos(), QPoint(110, 120)) << "not heard yet";
  waitQuietOut();
  waitFor([&] { return w.widget.pos() == QPoint(300, 200); });
  EXPECT_EQ(w.widget.pos(), QPoint(300, 200));
  EXPECT_EQ(w.widget.windowHandle()->geometry(), QRect(300, 200, 80, 60));
  xcb_disconnect(other);

  // Hidden in the middle of a run: Qt sees the window go.
  ASSERT_TRUE(X11MoveNotices::move(w.id, 301, 200));
  w.widget.hide();
  waitFor([&] { return !w.widget.windowHandle()->isExposed(); });
  EXPECT_FALSE(w.widget.windowHandle()->isExposed());
  EXPECT_TRUE(serverView(w.id).hearsStructure);
  w.widget.show();
  waitFor([&] { return w.widget.windowHandle()->isExposed(); });
  ASSERT_TRUE(w.widget.windowHandle()->isExposed());

  // Unmapped by another client in the middle of a run: Qt hears of it once the run is over.
  const QPoint at = w.widget.pos();
  ASSERT_TRUE(X11MoveNotices::move(w.id, at.x() + 1, at.y()));
  other = xcb_connect(nullptr, nullptr);
  xcb_unmap_window(other, w.id);
  xcb_flush(other);
  QThread::msleep(100);
  QApplication::processEvents();
  EXPECT_TRUE(w.widget.windowHandle()->isExposed()) << "not heard yet";
  waitQuietOut();
  waitFor([&] { return !w.widget.windowHandle()->isExposed(); });
  EXPECT_FALSE(w.widget.windowHandle()->isExposed());
  xcb_disconnect(other);
}

// Resizes each followed by a pure move, their notices read by Qt in one go (some go to Qt's own
// handler, some are taken here): Qt ends with the window's real geometry.
TEST(X11MoveNotices, ResizesAndMovesReadInOneGoEndWhereTheServerHasTheWindow) {
  ASSERT_NE(qtConnection(), nullptr) << "needs Qt on X11";
  ShownWindow w;
  ASSERT_TRUE(w.ready()) << "the window manager never showed the window";
  xcb_connection_t* c = qtConnection();
  for (int i = 1; i <= 5; ++i) {
    const uint32_t size[] = {static_cast<uint32_t>(80 + i), 60};
    xcb_configure_window(c, w.id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    ASSERT_TRUE(moveTopLevel(w.id, 100 + 10 * i, 120));
    QThread::msleep(150);  // both notices are in before Qt reads either
  }
  waitFor([&] { return w.widget.pos() == QPoint(150, 120) && w.widget.width() == 85; });
  EXPECT_EQ(w.widget.windowHandle()->geometry(), QRect(150, 120, 85, 60));
  EXPECT_EQ(w.widget.pos(), QPoint(150, 120));
}

}  // namespace
}  // namespace tibbly::platform::x11
