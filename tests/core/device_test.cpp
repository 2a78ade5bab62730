// The global input listener with a scripted hook: classification, counting, payloads, failures
// and concurrent starts.
#include "core/commands/device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "core/commands/commands.h"
#include "tests/support/manual_executor.h"

namespace tibbly::core {
namespace {

using platform::RawInputEvent;
using T = RawInputEvent::Type;

RawInputEvent raw(T type, std::string name = {}, double x = 0, double y = 0) {
  RawInputEvent e;
  e.type = type;
  e.name = std::move(name);
  e.position = {x, y};
  return e;
}

// Delivers its script, then either fails with `error` or blocks until released or stopped. A
// flooding hook repeats its script until stopped, as a user moving the mouse during quit.
class ScriptedHook final : public platform::InputHook {
 public:
  ScriptedHook(std::vector<RawInputEvent> script, std::optional<std::string> error, std::shared_future<void> release,
               std::atomic<int>& finished, bool flood)
      : script_(std::move(script)), error_(std::move(error)), release_(std::move(release)), finished_(finished),
        flood_(flood) {}
  ~ScriptedHook() override { ++finished_; }
  Expected<void> run(const std::function<void(const RawInputEvent&)>& callback) override {
    do {
      for (const auto& e : script_) callback(e);
    } while (flood_ && !stopped_.load());
    if (error_) return fail(*error_);
    while (!stopped_.load() && release_.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    }
    return {};
  }
  void stop() override { stopped_ = true; }

 private:
  std::vector<RawInputEvent> script_;
  std::optional<std::string> error_;
  std::shared_future<void> release_;
  std::atomic<int>& finished_;
  bool flood_;
  std::atomic<bool> stopped_{false};
};

struct Listener : ::testing::Test {
  test::ManualExecutor executor;
  bridge::Bridge bridge{executor};
  DeviceState state;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> hooksMade{0};
  std::atomic<int> hooksFinished{0};
  std::vector<RawInputEvent> script;
  std::optional<std::string> hookError;
  bool flood = false;
  std::vector<std::string> changed;
  std::vector<std::string> errors;
  std::unique_ptr<DeviceListener> listener;

  void SetUp() override {
    listener = std::make_unique<DeviceListener>(state, bridge.events(), [this] {
      ++hooksMade;
      return std::make_unique<ScriptedHook>(script, hookError, released, hooksFinished, flood);
    });
    registerDeviceCommands(bridge, *listener);
    bridge.events().listen("device-changed", [this](const Json& p) { changed.push_back(p.dump()); });
    bridge.events().listen("device-error", [this](const Json& p) { errors.push_back(p.get<std::string>()); });
  }
  void TearDown() override {
    release.set_value();
    executor.joinPool();
    listener->stop();
    EXPECT_EQ(hooksFinished.load(), hooksMade.load()) << "every hook is released by the time stop() returns";
  }

  Json call(const std::string& name) {
    auto answer = test::invokeAndAnswer(bridge, executor, name);
    EXPECT_TRUE(answer.ok());
    return answer.ok() ? answer.value() : Json();
  }
  // Delivers broadcasts until `n` device-changed and device-error events in all have arrived.
  void deliver(size_t n) {
    for (int i = 0; i < 10000 && changed.size() + errors.size() < n; ++i) {
      executor.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    executor.drain();
    ASSERT_EQ(changed.size() + errors.size(), n);
  }
};

TEST(DeviceClassify, KindsAndDroppedEvents) {
  struct Case {
    RawInputEvent in;
    std::optional<std::string> json;
  };
  const Case cases[] = {
      {raw(T::KeyDown, "KeyA"), R"({"kind":"keyboardPress","value":"KeyA"})"},
      {raw(T::KeyUp, "ShiftLeft"), R"({"kind":"keyboardRelease","value":"ShiftLeft"})"},
      {raw(T::KeyDown, "Unknown(191)"), R"j({"kind":"keyboardPress","value":"Unknown(191)"})j"},
      {raw(T::ButtonDown, "Left"), R"({"kind":"mousePress","value":"Left"})"},
      {raw(T::ButtonUp, "Right"), R"({"kind":"mouseRelease","value":"Right"})"},
      {raw(T::Move, "", 812.5, 403.0), R"({"kind":"mouseMove","value":{"x":812.5,"y":403.0}})"},
      {raw(T::Move, "", -1920, -5.25), R"({"kind":"mouseMove","value":{"x":-1920.0,"y":-5.25}})"},
      {raw(T::ButtonDown, "Middle"), std::nullopt},
      {raw(T::ButtonUp, "Button8"), std::nullopt},
      {raw(T::Wheel), std::nullopt},
      {raw(T::Other), std::nullopt},
  };
  for (const auto& c : cases) {
    auto e = classify(c.in);
    ASSERT_EQ(e.has_value(), c.json.has_value()) << c.in.name;
    if (e) {
      EXPECT_EQ(toJson(*e).dump(), *c.json);
    }
  }
}

TEST_F(Listener, DiagnosticsBeforeAnyEvent) {
  EXPECT_EQ(call("get_device_diagnostics").dump(),
            R"({"isListening":false,"mousePressCount":0,"mouseReleaseCount":0,"mouseMoveCount":0,)"
            R"("keyboardPressCount":0,"keyboardReleaseCount":0,"lastEventKind":"","lastError":""})");
}

TEST_F(Listener, CountsForwardsAndRemembersTheLastKind) {
  // A drag with the left button, Shift alone, a wheel turn and a middle click.
  script = {raw(T::ButtonDown, "Left"),      raw(T::Move, "", 1, 2),  raw(T::Move, "", 3, 4),
            raw(T::Move, "", 5, 6),          raw(T::ButtonUp, "Left"), raw(T::KeyDown, "ShiftLeft"),
            raw(T::KeyUp, "ShiftLeft"),      raw(T::Wheel),            raw(T::ButtonDown, "Middle"),
            raw(T::ButtonUp, "Middle"),      raw(T::ButtonDown, "Right")};
  EXPECT_TRUE(call("start_device_listening").is_null());
  deliver(8);
  EXPECT_EQ(changed, (std::vector<std::string>{
                         R"({"kind":"mousePress","value":"Left"})",
                         R"({"kind":"mouseMove","value":{"x":1.0,"y":2.0}})",
                         R"({"kind":"mouseMove","value":{"x":3.0,"y":4.0}})",
                         R"({"kind":"mouseMove","value":{"x":5.0,"y":6.0}})",
                         R"({"kind":"mouseRelease","value":"Left"})",
                         R"({"kind":"keyboardPress","value":"ShiftLeft"})",
                         R"({"kind":"keyboardRelease","value":"ShiftLeft"})",
                         R"({"kind":"mousePress","value":"Right"})",
                     }));
  EXPECT_EQ(call("get_device_diagnostics").dump(),
            R"({"isListening":true,"mousePressCount":2,"mouseReleaseCount":1,"mouseMoveCount":3,)"
            R"("keyboardPressCount":1,"keyboardReleaseCount":1,"lastEventKind":"mousePress","lastError":""})");
  EXPECT_TRUE(errors.empty());
}

TEST_F(Listener, AFailingHookReportsAndAllowsANewAttempt) {
  hookError = "the event tap could not be created";
  testing::internal::CaptureStderr();
  EXPECT_TRUE(call("start_device_listening").is_null()) << "the command never fails for a hook failure";
  deliver(1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("input listener error: the event tap could not be created\n"), std::string::npos) << err;
  EXPECT_EQ(errors, std::vector<std::string>{"the event tap could not be created"});
  Json d = call("get_device_diagnostics");
  EXPECT_EQ(d["isListening"], false);
  EXPECT_EQ(d["lastError"], "the event tap could not be created");
  EXPECT_EQ(d["mouseMoveCount"], 0);

  // A later start tries again with a fresh hook; the last error stays.
  hookError.reset();
  script = {raw(T::KeyDown, "KeyA")};
  testing::internal::CaptureStderr();
  call("start_device_listening");
  deliver(2);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(hooksMade.load(), 2);
  d = call("get_device_diagnostics");
  EXPECT_EQ(d["isListening"], true);
  EXPECT_EQ(d["keyboardPressCount"], 1);
  EXPECT_EQ(d["lastError"], "the event tap could not be created");
}

TEST_F(Listener, ConcurrentStartsMakeOneListener) {
  std::vector<std::thread> starters;
  std::atomic<int> okCount{0};
  for (int i = 0; i < 8; ++i) {
    starters.emplace_back([&] {
      if (listener->start_device_listening().ok()) ++okCount;
    });
  }
  for (auto& t : starters) t.join();
  for (int i = 0; i < 1000 && hooksMade.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(okCount.load(), 8);
  EXPECT_EQ(hooksMade.load(), 1);
  EXPECT_TRUE(state.IS_LISTENING.load());
}

TEST_F(Listener, StopJoinsTheListenerReleasesTheHookAndRefusesNewStarts) {
  script = {raw(T::KeyDown, "KeyA")};
  call("start_device_listening");
  deliver(1);
  listener->stop();
  EXPECT_EQ(hooksFinished.load(), 1) << "the hook is gone once stop() returns";
  auto again = test::invokeAndAnswer(bridge, executor, "start_device_listening");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "unable to start input listener: the application is quitting");
  EXPECT_EQ(hooksMade.load(), 1);
  listener->stop();  // twice is harmless
}

TEST_F(Listener, QuittingWhileInputFloodsInDeliversNothingAfterStop) {
  flood = true;
  script = {raw(T::Move, "", 1, 2), raw(T::KeyDown, "KeyA")};
  call("start_device_listening");
  for (int i = 0; i < 10000 && executor.drain() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(changed.empty()) << "events are arriving";
  listener->stop();
  executor.drain();
  const size_t seen = changed.size();
  const uint64_t moves = state.MOUSE_MOVE_COUNT.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(executor.drain(), 0) << "nothing was posted after stop() returned";
  EXPECT_EQ(changed.size(), seen);
  EXPECT_EQ(state.MOUSE_MOVE_COUNT.load(), moves);
}

TEST_F(Listener, NoHookOnThisPlatformIsAnError) {
  DeviceListener none(state, bridge.events(), nullptr);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(none.start_device_listening().ok());
  deliver(1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_FALSE(state.IS_LISTENING.load());
}

}  // namespace
}  // namespace tibbly::core
