// The Qt platform layer: menus keep their place on macOS and are not left behind on a language
// change; a window without a screen answers an error; the executor's shutdown.
#include "shell/platform/qt/qt_platform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <atomic>
#include <thread>

#include "shell/bridge/qt_executor.h"

namespace tibbly::platform::qt {
namespace {

Menu appMenu(const std::string& settingsText) {
  return {"Tibbly", {{"settings", settingsText}, {"show", "Show Pet"}, {"", ""}, {"quit", "Quit Tibbly"}}};
}

TEST(QtMenus, EveryActionKeepsNoRoleSoTheSystemDoesNotMoveIt) {
  auto menu = buildQMenu(appMenu("Settings..."), [](const std::string&) {});
  int actions = 0;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    ++actions;
    EXPECT_EQ(a->menuRole(), QAction::NoRole) << a->text().toStdString();
  }
  EXPECT_EQ(actions, 3);
}

TEST(QtMenus, LanguageChangesLeaveOneMenuInTheBar) {
  QMenuBar bar;
  QtAppMenu menu;
  menu.attach(&bar);
  std::vector<std::string> chosen;
  for (const char* text : {"设置...", "Settings...", "设置..."}) {
    ASSERT_TRUE(menu.install(appMenu(text), [&](const std::string& id) { chosen.push_back(id); }).ok());
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const auto menus = bar.findChildren<QMenu*>();
  ASSERT_EQ(menus.size(), 1) << "earlier menus are deleted, not just hidden";
  EXPECT_EQ(menus.front()->actions().front()->text(), QString("设置..."));
  menus.front()->actions().front()->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(chosen, std::vector<std::string>{"settings"}) << "one handler per selection";
}

TEST(QtWindowSize, NoScreenIsAnErrorNotACrash) {
  auto none = physicalSize(QSize(176, 176), nullptr);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "no display is connected");
  auto some = physicalSize(QSize(176, 176), QGuiApplication::primaryScreen());
  ASSERT_TRUE(some.ok());
}

TEST(QtExecutorShutdown, NothingPostedAfterCloseReturnsEvenWhileAnotherThreadPosts) {
  bridge::QtExecutor executor;
  std::atomic<bool> closed{false};
  std::atomic<int> ranAfterClose{0};
  std::atomic<int> posted{0};
  std::thread poster([&] {
    for (int i = 0; i < 100000; ++i) {
      // Read before posting: true means close() had returned before this post began.
      const bool afterClose = closed.load();
      executor.postToMain([&, afterClose] {
        if (afterClose) ++ranAfterClose;
      });
      ++posted;
      if (afterClose && i > 100) break;
    }
  });
  while (posted.load() < 50) std::this_thread::yield();
  executor.close();
  closed = true;
  poster.join();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(ranAfterClose.load(), 0) << "posts made after close() were dropped";
}

}  // namespace
}  // namespace tibbly::platform::qt
