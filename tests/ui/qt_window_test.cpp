// The Qt window host: close requests only hide, and geometry in physical pixels.
#include "shell/platform/qt/qt_window.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>
#include <QWindow>
#include <vector>

namespace tibbly::platform::qt {
namespace {

WindowConfig settingsConfig() {
  WindowConfig c;
  c.label = "settings";
  c.title = "Tibbly 设置";
  c.width = 480;
  c.height = 520;
  c.resizable = false;
  return c;
}

WindowConfig petConfig() {
  WindowConfig c;
  c.label = "main";
  c.width = 176;
  c.height = 176;
  c.transparent = true;
  c.decorations = false;
  c.shadow = false;
  c.alwaysOnTop = true;
  c.skipTaskbar = true;
  return c;
}

TEST(QtWindowHost, CloseRequestHidesThroughTheHookAndKeepsTheWindow) {
  QtWindow window(settingsConfig());
  int hooks = 0;
  window.widget()->onCloseRequested = [&] {
    ++hooks;
    (void)window.hide();
  };
  ASSERT_TRUE(window.show().ok());
  EXPECT_TRUE(*window.isVisible());
  EXPECT_FALSE(window.widget()->close()) << "the close is cancelled";
  EXPECT_EQ(hooks, 1);
  EXPECT_FALSE(*window.isVisible());
  ASSERT_TRUE(window.show().ok());
  EXPECT_TRUE(*window.isVisible()) << "the same window shows again";
  EXPECT_EQ(window.widget()->windowTitle(), QString("Tibbly 设置"));
}

// The menu bar is made only as the window is first shown, whichever way it is shown, and then
// grows the window so that the content keeps its size.
TEST(QtWindowHost, AMenuBarIsMadeAtTheFirstShowAndGrowsTheWindowSoTheContentKeepsItsSize) {
  struct Case {
    const char* name;
    bool throughThePlatformWindow;  // the tray, the menus, a command; or Qt's own show
  };
  for (const Case& c : {Case{"platform window", true}, Case{"widget", false}}) {
    SCOPED_TRACE(c.name);
    QtWindow window(settingsConfig());
    auto* content = new QWidget;
    window.widget()->setContent(content);
    int fills = 0;
    window.widget()->setMenuBarFill([&fills](QMenuBar* bar) {
      ++fills;
      bar->addMenu("Tibbly")->addAction("Quit Tibbly");
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(window.widget()->findChild<QMenuBar*>(), nullptr) << "no bar while hidden";
    if (c.throughThePlatformWindow) {
      ASSERT_TRUE(window.show().ok());
    } else {
      window.widget()->show();
    }
    QCoreApplication::processEvents();
    auto* bar = window.widget()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions().front()->text(), "Tibbly");
    EXPECT_EQ(content->size(), QSize(480, 520));
    EXPECT_GT(window.widget()->height(), 520);
    // Shown again: the same bar, filled once, and the window does not grow again.
    const int height = window.widget()->height();
    ASSERT_TRUE(window.hide().ok());
    ASSERT_TRUE(window.show().ok());
    QCoreApplication::processEvents();
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(window.widget()->findChildren<QMenuBar*>().size(), 1);
    EXPECT_EQ(window.widget()->height(), height);
  }
}

TEST(QtWindowHost, PetWindowIsTransparentFramelessAndOnTop) {
  QtWindow window(petConfig());
  const Qt::WindowFlags f = window.widget()->windowFlags();
  EXPECT_TRUE(f.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(f.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(f.testFlag(Qt::NoDropShadowWindowHint));
  EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(window.widget()->testAttribute(Qt::WA_TranslucentBackground));

  ASSERT_TRUE(window.setPosition({300, 200}).ok());
  window.widget()->winId();
  EXPECT_EQ(*window.outerPosition(), (PhysicalPoint{300, 200}));
  EXPECT_EQ(*window.outerSize(), (PhysicalSize{176, 176}));
  ASSERT_TRUE(window.setInnerSize(208, 208).ok());
  EXPECT_EQ(*window.outerSize(), (PhysicalSize{208, 208}));
}

// A window hidden at start is made native later; whichever way that comes, the adjustment runs
// once, on a native window that is not on screen yet.
TEST(QtWindowHost, TheNativeWindowIsAdjustedOnceBeforeItIsFirstOnScreen) {
  struct Case {
    const char* name;
    bool madeEarly;  // the start makes it native at once (the pet) or leaves it (the settings)
  };
  for (const Case& c : {Case{"made at start", true}, Case{"made by the first show", false}}) {
    SCOPED_TRACE(c.name);
    QtWindow window(settingsConfig());
    std::vector<bool> visibleWhenAdjusted;
    window.widget()->setNativeAdjust([&](QWidget* w) {
      EXPECT_NE(w->windowHandle(), nullptr);
      EXPECT_NE(w->internalWinId(), 0u);
      visibleWhenAdjusted.push_back(w->windowHandle() && w->windowHandle()->isVisible());
    });
    if (c.madeEarly) window.widget()->makeNative();
    EXPECT_EQ(visibleWhenAdjusted.size(), c.madeEarly ? 1u : 0u);
    ASSERT_TRUE(window.show().ok());
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.hide().ok());
    ASSERT_TRUE(window.show().ok());
    window.widget()->makeNative();
    EXPECT_EQ(visibleWhenAdjusted, std::vector<bool>{false});
  }
}

TEST(QtWindowHost, ADirectMoveCountsUntilTheWindowSystemReportsIt) {
  QtWindow window(petConfig());
  std::vector<PhysicalPoint> sent;
  bool canMove = true;
  window.setDirectMove([&](uint64_t id, PhysicalPoint p) {
    EXPECT_EQ(id, static_cast<uint64_t>(window.widget()->winId()));
    if (canMove) sent.push_back(p);
    return canMove;
  });
  ASSERT_TRUE(window.setPosition({300, 200}).ok());
  EXPECT_TRUE(sent.empty()) << "a hidden window moves through Qt";
  ASSERT_TRUE(window.show().ok());
  // Mapped by the window system first.
  for (int i = 0; i < 100 && !window.widget()->windowHandle()->isExposed(); ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(window.widget()->windowHandle()->isExposed());
  const PhysicalPoint shownAt = *window.outerPosition();

  // A walk's steps: each one request, each starting from the last one asked for.
  ASSERT_TRUE(window.setPosition({shownAt.x + 1, shownAt.y}).ok());
  ASSERT_TRUE(window.setPosition({shownAt.x + 2, shownAt.y}).ok());
  EXPECT_EQ(sent, (std::vector<PhysicalPoint>{{shownAt.x + 1, shownAt.y}, {shownAt.x + 2, shownAt.y}}));
  EXPECT_EQ(*window.outerPosition(), (PhysicalPoint{shownAt.x + 2, shownAt.y})) << "Qt has not heard of it yet";
  ASSERT_TRUE(window.setPosition({shownAt.x + 2, shownAt.y}).ok());
  EXPECT_EQ(sent.size(), 2u) << "no request to stay where it is";

  // The window manager reports where it put the window (here somewhere else): its word holds.
  window.widget()->move(40, 50);
  window.widget()->move(41, 50);
  QCoreApplication::processEvents();
  EXPECT_EQ(*window.outerPosition(), (PhysicalPoint{41, 50}));

  // Resizing hands the asked position to Qt first, so Qt's own request does not undo the move.
  ASSERT_TRUE(window.setPosition({500, 60}).ok());
  ASSERT_TRUE(window.setInnerSize(208, 208).ok());
  EXPECT_EQ(window.widget()->pos(), QPoint(500, 60));

  // Where the direct way is not available, Qt moves the window.
  canMove = false;
  ASSERT_TRUE(window.setPosition({600, 70}).ok());
  EXPECT_EQ(window.widget()->pos(), QPoint(600, 70));
  EXPECT_EQ(*window.outerPosition(), (PhysicalPoint{600, 70}));
}

}  // namespace
}  // namespace tibbly::platform::qt
