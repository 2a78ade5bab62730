// Pure moves of a frameless window handed to Qt directly: which notices are taken from Qt, and a
// real window moved under a real window manager, whose geometry Qt must keep right. Run under
// Xvfb by e2e/x11_e2e.sh.
#include "shell/platform/x11/x11_move_notices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMoveEvent>
#include <QTimer>
#include <QWidget>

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

}  // namespace
}  // namespace tibbly::platform::x11
