// A page that holds its window's first paint until it has something to show, on the offscreen
// platform: nothing is painted while held, the window paints as soon as the page lets go (also when
// it was exposed meanwhile), and the hold ends by itself when the page never does.
#include "ui/first_paint_hold.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QExposeEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <chrono>

#include "tests/support/qt_wait.h"

namespace tibbly::ui {
namespace {

using namespace std::chrono_literals;

class PaintCounter final : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

// A shown window, as the core makes it before any page exists, and a page to be put in it.
struct Rig {
  QWidget window;
  PaintCounter* page = new PaintCounter;
  Rig() {
    window.setAttribute(Qt::WA_TranslucentBackground);
    new QVBoxLayout(&window);
    window.resize(120, 120);
    window.show();
    EXPECT_TRUE(test::processEventsUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
  }
  ~Rig() { delete page; }
  void putPageInWindow() { window.layout()->addWidget(page); }
  // Paints that come of an update and of an expose of the whole window.
  void askForPaints() {
    window.update();
    QExposeEvent expose(QRegion(0, 0, 120, 120));
    QCoreApplication::sendEvent(window.windowHandle(), &expose);
  }
};

TEST(FirstPaintHold, TheWindowPaintsOnlyOnceThePageLetsGo) {
  Rig rig;
  auto* hold = new FirstPaintHold(rig.page, 10s);
  EXPECT_FALSE(hold->holding()) << "a page outside any window holds nothing";
  rig.window.update();  // shown before its page came, the window already waits for a paint
  rig.putPageInWindow();
  EXPECT_TRUE(hold->holding());
  rig.askForPaints();
  test::processEventsUntil([] { return false; }, 100);
  EXPECT_EQ(rig.page->paints, 0) << "the window painted while held";

  hold->release();
  EXPECT_TRUE(test::processEventsUntil([&] { return rig.page->paints > 0; }, 1000))
      << "released after an expose, the window did not paint";
  EXPECT_FALSE(hold->holding());
  const int painted = rig.page->paints;
  rig.window.update();
  EXPECT_TRUE(test::processEventsUntil([&] { return rig.page->paints > painted; }, 1000)) << "updates stay off";
}

TEST(FirstPaintHold, AHoldNeverReleasedEndsByItself) {
  Rig rig;
  new FirstPaintHold(rig.page, 50ms);
  rig.putPageInWindow();
  rig.askForPaints();
  EXPECT_TRUE(test::processEventsUntil([&] { return rig.page->paints > 0; }, 2000));
}

TEST(FirstPaintHold, ReleasedBeforeThePageIsInAWindowHoldsNothing) {
  Rig rig;
  auto* hold = new FirstPaintHold(rig.page, 10s);
  hold->release();
  rig.putPageInWindow();
  EXPECT_FALSE(hold->holding());
  EXPECT_TRUE(rig.window.updatesEnabled());
  rig.askForPaints();
  EXPECT_TRUE(test::processEventsUntil([&] { return rig.page->paints > 0; }, 1000));
}

TEST(FirstPaintHold, APageGoneWhileHoldingLeavesItsWindowUpdating) {
  Rig rig;
  new FirstPaintHold(rig.page, 10s);
  rig.putPageInWindow();
  EXPECT_FALSE(rig.window.updatesEnabled());
  delete rig.page;
  rig.page = nullptr;
  EXPECT_TRUE(rig.window.updatesEnabled());

  // And a window that goes with its held page: nothing is painted on the way out.
  auto* window = new QWidget;
  new QVBoxLayout(window);
  window->show();
  auto* page = new PaintCounter;
  new FirstPaintHold(page, 10s);
  window->layout()->addWidget(page);
  delete window;
}

}  // namespace
}  // namespace tibbly::ui
