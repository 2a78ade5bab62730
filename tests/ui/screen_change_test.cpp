// Monitors changing while the program runs, on Qt's offscreen platform, whose screens can be
// reconfigured at run time: the pet window's screen watch calls once per burst of changes, and the
// core's monitor list (what `list_monitors` answers) follows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

#include "shell/platform/qt/qt_platform.h"
#include "tests/support/qt_wait.h"
#include "ui/pet/screen_watch.h"

namespace tibbly::ui {
namespace {

QJsonObject screen(const char* name, int x, int y, int w, int h, int dpi = 96) {
  return {{"name", name}, {"x", x}, {"y", y}, {"width", w}, {"height", h},
          {"logicalDpi", dpi}, {"logicalBaseDpi", 96}, {"dpr", 1}};
}

// Replaces the offscreen platform's screens, as plugging and unplugging monitors would.
void configure(QJsonArray screens) {
  using SetConfiguration = void (*)(const QJsonObject&, QPlatformNativeInterface*);
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  ASSERT_TRUE(native);
  auto set = reinterpret_cast<SetConfiguration>(native->nativeResourceForIntegration("setConfiguration"));
  ASSERT_TRUE(set) << "this Qt's offscreen platform cannot be reconfigured";
  set(QJsonObject{{"screens", screens}}, native);
}

// Lets every pending change and the watch's settling time pass.
void settle() {
  QElapsedTimer t;
  t.start();
  test::processEventsUntil([&] { return t.elapsed() > 300; }, 1000);
}

std::vector<MonitorBounds> monitors() {
  platform::qt::QtScreens screens;
  auto list = screens.monitors();
  return list ? *list : std::vector<MonitorBounds>{};
}

TEST(ScreenWatch, OneCallPerBurstOfChanges) {
  configure({screen("laptop", 0, 0, 1280, 800), screen("monitor", 1280, 0, 1920, 1080)});
  settle();
  int calls = 0;
  ScreenWatch watch([&] { ++calls; }, 50);

  struct Step {
    const char* what;
    QJsonArray screens;
    std::vector<MonitorBounds> expected;
  } steps[] = {
      {"a monitor unplugged", {screen("laptop", 0, 0, 1280, 800)}, {{0, 0, 1280, 800}}},
      {"resolution shrunk", {screen("laptop", 0, 0, 1024, 600)}, {{0, 0, 1024, 600}}},
      {"a monitor plugged in left of it", {screen("laptop", 0, 0, 1024, 600), screen("left", -1920, 0, 1920, 1080)},
       {{0, 0, 1024, 600}, {-1920, 0, 1920, 1080}}},
      {"rearranged", {screen("laptop", 0, 0, 1024, 600), screen("left", -1920, 600, 1920, 1080)},
       {{0, 0, 1024, 600}, {-1920, 600, 1920, 1080}}},
      {"scale changed", {screen("laptop", 0, 0, 1024, 600, 192), screen("left", -1920, 600, 1920, 1080)},
       {{0, 0, 1024, 600}, {-1920, 600, 1920, 1080}}},
  };
  for (const Step& s : steps) {
    calls = 0;
    configure(s.screens);
    settle();
    EXPECT_EQ(calls, 1) << s.what;
    EXPECT_EQ(monitors(), s.expected) << s.what;
  }
  calls = 0;
  settle();
  EXPECT_EQ(calls, 0) << "nothing changed, nothing told";
}

}  // namespace
}  // namespace tibbly::ui

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
