// Command dispatch, argument decoding and event broadcast.
#include "shell/bridge/bridge.h"

#include <gtest/gtest.h>

#include <new>

#include <atomic>
#include <optional>
#include <thread>

#include "tests/support/manual_executor.h"

namespace tibbly {
namespace {

using bridge::ArgType;
using bridge::Arguments;
using bridge::Bridge;
using bridge::RunsOn;

struct BridgeFixture : ::testing::Test {
  test::ManualExecutor executor;
  Bridge bridge{executor};
  int runs = 0;

  void SetUp() override {
    bridge.registerCommand({"move_pet_window",
                            {{"x", ArgType::I32}, {"visibleLeft", ArgType::I32}, {"visibleRight", ArgType::I32}},
                            RunsOn::MainThread,
                            [this](const Arguments& a) -> Expected<Json> {
                              ++runs;
                              return Json(a.i32("x"));
                            }});
    bridge.registerCommand({"resize", {{"width", ArgType::U32}}, RunsOn::MainThread,
                            [this](const Arguments& a) -> Expected<Json> {
                              ++runs;
                              return Json(a.u32("width"));
                            }});
    bridge.registerCommand({"toggle", {{"ignore", ArgType::Bool}, {"pane", ArgType::String}}, RunsOn::MainThread,
                            [this](const Arguments& a) -> Expected<Json> {
                              ++runs;
                              return Json{{"ignore", a.boolean("ignore")}, {"pane", a.string("pane")}};
                            }});
    bridge.registerCommand({"broken", {}, RunsOn::MainThread,
                            [](const Arguments&) -> Expected<Json> { return fail("unable to do it: disk full"); }});
  }

  std::optional<Expected<Json>> call(const std::string& name, const Json& args) {
    return test::invokeAndDrain(bridge, executor, name, args);
  }
};

TEST_F(BridgeFixture, ArgumentDecodingAcceptsOnlyExactTypes) {
  struct Case {
    const char* command;
    Json args;
    bool accepted;
    const char* errorPart;  // part of the rejection naming command and argument
  };
  const Case cases[] = {
      {"move_pet_window", {{"x", 10}, {"visibleLeft", 0}, {"visibleRight", 5}}, true, ""},
      {"move_pet_window", {{"x", 10.5}, {"visibleLeft", 0}, {"visibleRight", 5}}, false, "`x` for command `move_pet_window`"},
      {"move_pet_window", {{"x", "10"}, {"visibleLeft", 0}, {"visibleRight", 5}}, false, "`x`"},
      {"move_pet_window", {{"x", 2147483648LL}, {"visibleLeft", 0}, {"visibleRight", 5}}, false, "`x`"},
      {"move_pet_window", {{"x", -2147483648LL}, {"visibleLeft", 0}, {"visibleRight", 5}}, true, ""},
      {"move_pet_window", {{"x", 1}, {"visibleLeft", 0}}, false, "missing required key visibleRight"},
      {"move_pet_window", {{"x", 1}, {"visibleLeft", 0}, {"visibleRight", 2}, {"extra", "ignored"}}, true, ""},
      {"resize", {{"width", -1}}, false, "`width` for command `resize`"},
      {"resize", {{"width", 4294967295LL}}, true, ""},
      {"resize", {{"width", 4294967296LL}}, false, "`width`"},
      {"toggle", {{"ignore", 1}, {"pane", "a"}}, false, "`ignore`"},
      {"toggle", {{"ignore", true}, {"pane", 3}}, false, "`pane`"},
      {"toggle", {{"ignore", false}, {"pane", ""}}, true, ""},
      {"toggle", Json(nullptr), false, "missing required key ignore"},
  };
  for (const auto& c : cases) {
    runs = 0;
    auto answer = call(c.command, c.args);
    ASSERT_TRUE(answer.has_value()) << c.args.dump();
    EXPECT_EQ(answer->ok(), c.accepted) << c.command << " " << c.args.dump();
    EXPECT_EQ(runs, c.accepted ? 1 : 0) << "a rejected call must not run the command: " << c.args.dump();
    if (!c.accepted) {
      EXPECT_NE(answer->error().find(c.errorPart), std::string::npos) << answer->error();
    }
  }
}

TEST_F(BridgeFixture, UnknownCommandIsRejectedWithoutRunningAnything) {
  auto answer = call("format_disk", Json::object());
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->ok());
  EXPECT_NE(answer->error().find("format_disk"), std::string::npos);
  EXPECT_EQ(runs, 0);
}

TEST_F(BridgeFixture, ResultsAndErrorsComeBackAsTheyWere) {
  auto ok = call("toggle", {{"ignore", true}, {"pane", "x"}});
  ASSERT_TRUE(ok && ok->ok());
  EXPECT_EQ(ok->value().dump(), R"({"ignore":true,"pane":"x"})");
  auto err = call("broken", Json::object());
  ASSERT_TRUE(err && !err->ok());
  EXPECT_EQ(err->error(), "unable to do it: disk full");
}

// A caller that only needs to hear of failures (a window moved sixty times a second) gets no
// answer, and no turn of the main thread's queue, for a success; every kind of failure still
// comes back, later, as it was.
TEST_F(BridgeFixture, FailureOnlyCallsHearOfFailuresAndNothingElse) {
  bridge.registerCommand({"pooled_ok", {}, RunsOn::TaskPool, [](const Arguments&) -> Expected<Json> { return Json(1); }});
  bridge.registerCommand(
      {"pooled_broken", {}, RunsOn::TaskPool, [](const Arguments&) -> Expected<Json> { return fail("pool failed"); }});
  struct Case {
    const char* command;
    Json args;
    const char* error;  // null: succeeds, and nothing may be answered
  };
  const Case cases[] = {
      {"move_pet_window", {{"x", 10}, {"visibleLeft", 0}, {"visibleRight", 5}}, nullptr},
      {"pooled_ok", Json::object(), nullptr},
      {"broken", Json::object(), "unable to do it: disk full"},
      {"pooled_broken", Json::object(), "pool failed"},
      {"move_pet_window", {{"x", "10"}, {"visibleLeft", 0}, {"visibleRight", 5}}, "`x` for command `move_pet_window`"},
      {"format_disk", Json::object(), "format_disk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + std::string(" ") + c.args.dump());
    int answers = 0;
    std::string error;
    bridge.invoke(
        c.command, c.args,
        [&](const Expected<Json>& r) {
          ++answers;
          if (!r) error = r.error();
        },
        bridge::Answer::FailureOnly);
    EXPECT_EQ(answers, 0) << "never answered inside the call";
    executor.joinPool();
    const int queued = executor.drain();
    if (!c.error) {
      EXPECT_EQ(queued, 0) << "a success must not queue anything";
      EXPECT_EQ(answers, 0);
    } else {
      EXPECT_EQ(answers, 1);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

TEST_F(BridgeFixture, RegisteringANameTwiceIsAProgrammingError) {
  EXPECT_THROW(bridge.registerCommand({"broken", {}, RunsOn::MainThread, nullptr}), std::logic_error);
}

TEST_F(BridgeFixture, TaskPoolCommandsRunOffTheMainThreadAndAnswerOnIt) {
  const auto mainThread = std::this_thread::get_id();
  std::atomic<bool> ranOnMain{true};
  bridge.registerCommand({"slow", {}, RunsOn::TaskPool, [&](const Arguments&) -> Expected<Json> {
                            ranOnMain = std::this_thread::get_id() == mainThread;
                            return Json("done");
                          }});
  std::optional<Expected<Json>> answer;
  bridge.invoke("slow", Json::object(), [&](const Expected<Json>& r) { answer = r; });
  EXPECT_FALSE(answer.has_value());
  executor.joinPool();
  executor.drain();
  ASSERT_TRUE(answer && answer->ok());
  EXPECT_EQ(answer->value(), "done");
  EXPECT_FALSE(ranOnMain.load());
}

TEST_F(BridgeFixture, ACommandThatNeverAnswersLeavesTheCallPending) {
  bridge.registerCommand({"restart_app", {}, RunsOn::MainThread,
                          [&](const Arguments&) -> Expected<Json> {
                            ++runs;
                            return Json(nullptr);
                          },
                          false});
  auto answer = call("restart_app", Json::object());
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(answer.has_value());
}

TEST_F(BridgeFixture, AThrowingHandlerBecomesAnErrorString) {
  bridge.registerCommand({"throws", {}, RunsOn::MainThread,
                          [](const Arguments&) -> Expected<Json> { throw std::runtime_error("boom"); }});
  auto answer = call("throws", Json::object());
  ASSERT_TRUE(answer && !answer->ok());
  EXPECT_EQ(answer->error(), "boom");
}

// Task-pool commands too (an import that runs out of memory), whatever is thrown.
TEST_F(BridgeFixture, WhatATaskPoolHandlerThrowsBecomesAnError) {
  struct Case {
    const char* name;
    std::function<void()> thrower;
    std::string expected;
  };
  const Case cases[] = {
      {"out_of_memory", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
      {"not_an_exception", [] { throw 42; }, "command not_an_exception failed unexpectedly"},
  };
  for (const Case& c : cases) {
    bridge.registerCommand({c.name, {}, RunsOn::TaskPool, [thrower = c.thrower](const Arguments&) -> Expected<Json> {
                              thrower();
                              return Json(nullptr);
                            }});
    std::optional<Expected<Json>> answer;
    bridge.invoke(c.name, Json::object(), [&](const Expected<Json>& r) { answer = r; });
    executor.joinPool();
    executor.drain();
    ASSERT_TRUE(answer && !answer->ok()) << c.name;
    EXPECT_EQ(answer->error(), c.expected);
  }
}

TEST_F(BridgeFixture, EventsReachEveryListenerIncludingTheSendersWindow) {
  std::vector<std::string> got;
  auto settingsSub = bridge.events().listen("settings-changed", [&](const Json& p) { got.push_back("settings:" + p.dump()); });
  bridge.events().listen("settings-changed", [&](const Json& p) { got.push_back("main:" + p.dump()); });
  bridge.events().listen("other", [&](const Json&) { got.push_back("other"); });

  bridge.events().broadcast("settings-changed", Json{{"sizePreset", "large"}});
  EXPECT_TRUE(got.empty()) << "delivery must be queued, never inside broadcast";
  executor.drain();
  EXPECT_EQ(got, (std::vector<std::string>{R"(settings:{"sizePreset":"large"})", R"(main:{"sizePreset":"large"})"}));

  got.clear();
  bridge.events().broadcast("settings-changed", nullptr);
  bridge.events().unlisten(settingsSub);  // unsubscribed before delivery: skipped
  executor.drain();
  EXPECT_EQ(got, (std::vector<std::string>{"main:null"}));
}

TEST_F(BridgeFixture, EventsFromAnotherThreadArriveInOrderOnTheMainThread) {
  std::vector<int> got;
  bridge.events().listen("device-changed", [&](const Json& p) { got.push_back(p.get<int>()); });
  std::thread producer([&] {
    for (int i = 0; i < 1000; ++i) bridge.events().broadcast("device-changed", i);
  });
  producer.join();
  executor.drain();
  ASSERT_EQ(got.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(got[i], i);
}

}  // namespace
}  // namespace tibbly
