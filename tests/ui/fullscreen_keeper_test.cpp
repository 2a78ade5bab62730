// The full-screen manners applied to a real window on the offscreen platform (one 800 × 800
// screen), with a scripted window system: the window steps aside and comes back, its own windows
// never count, and the user's shows and hides through the window host win.
#include "shell/platform/qt/fullscreen_keeper.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWindow>

#include "shell/platform/qt/qt_window.h"
#include "tests/support/qt_wait.h"

namespace tibbly::platform::qt {
namespace {

class ScriptedWatcher final : public FullscreenWatcher {
 public:
  struct Shared {
    ActiveWindowState state;
    std::function<void()> changed;
    void set(ActiveWindowState s) {
      state = s;
      if (changed) changed();
    }
  };
  explicit ScriptedWatcher(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  void start(std::function<void()> changed) override {
    shared_->changed = std::move(changed);
    shared_->changed();
  }
  ActiveWindowState active() const override { return shared_->state; }

 private:
  std::shared_ptr<Shared> shared_;
};

WindowConfig petConfig() {
  WindowConfig c;
  c.label = "main";
  c.title = "Tibbly";
  c.width = c.height = 176;
  c.decorations = false;
  c.alwaysOnTop = true;
  c.skipTaskbar = true;
  return c;
}

ActiveWindowState fullscreenVideo(bool fullscreen = true) { return {4242, fullscreen, WindowFrame{0, 0, 800, 800}}; }

struct Keeper : ::testing::Test {
  QtWindow pet{petConfig()};
  std::shared_ptr<ScriptedWatcher::Shared> system = std::make_shared<ScriptedWatcher::Shared>();
  FullscreenKeeper* keeper = nullptr;

  void SetUp() override {
    pet.widget()->move(300, 300);
    pet.widget()->winId();
    keeper = new FullscreenKeeper(pet.widget(), std::make_unique<ScriptedWatcher>(system));
  }
  bool shown() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return *pet.isVisible();
  }
};

TEST_F(Keeper, StepsAsideAndComesBack) {
  ASSERT_TRUE(pet.show().ok());
  EXPECT_TRUE(shown());
  system->set(fullscreenVideo());
  EXPECT_FALSE(shown()) << "a full-screen window on the pet's monitor";
  system->set(fullscreenVideo(false));
  EXPECT_TRUE(shown()) << "it left full screen";
  system->set(fullscreenVideo());
  EXPECT_FALSE(shown());
  system->set({});
  EXPECT_TRUE(shown()) << "it closed";
}

TEST_F(Keeper, WhatDoesNotCount) {
  ASSERT_TRUE(pet.show().ok());
  system->set({4242, true, WindowFrame{800, 0, 800, 800}});
  EXPECT_TRUE(shown()) << "full screen beyond the only monitor";
  system->set({4242, true, std::nullopt});
  EXPECT_TRUE(shown()) << "a frame that cannot be read";
  QWidget own;
  own.show();
  system->set({static_cast<uint64_t>(own.windowHandle()->winId()), true, WindowFrame{0, 0, 800, 800}});
  EXPECT_TRUE(shown()) << "the program's own window";
}

TEST_F(Keeper, TheUsersHideAndShowWin) {
  ASSERT_TRUE(pet.show().ok());
  system->set(fullscreenVideo());
  ASSERT_FALSE(shown());
  ASSERT_TRUE(pet.hide().ok());  // "Hide Pet" from the tray while stepped aside
  system->set(fullscreenVideo(false));
  EXPECT_FALSE(shown()) << "the user hid it: it stays hidden";
  system->set(fullscreenVideo());
  ASSERT_TRUE(pet.show().ok());  // "Show Pet" while the film plays
  EXPECT_TRUE(shown()) << "the user asked for it over the film";
  system->set(fullscreenVideo());
  EXPECT_TRUE(shown()) << "and it stays while that film stays full screen";
  EXPECT_FALSE(keeper->manners().steppedAside());
}

TEST_F(Keeper, StartingUnderAFullScreenWindow) {
  system->set(fullscreenVideo());
  ASSERT_TRUE(pet.show().ok());  // the program starting
  EXPECT_FALSE(shown());
  system->set({});
  EXPECT_TRUE(shown());
}

}  // namespace
}  // namespace tibbly::platform::qt
