// Preferences as the UI layers see them, inside the shell (the process's store, a recording
// bridge, a scriptable start-at-login) and detached (the JSON file standing in for the browser
// entry); each window's SharedUiState.
#include "ui/shared/preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "shell/bridge/qt_executor.h"
#include "shell/platform/dummy/dummy_platform.h"
#include "tests/support/qt_wait.h"

namespace tibbly::ui {
namespace {

std::string readText(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

void writeText(const std::string& path, const std::string& text) {
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.data(), static_cast<qint64>(text.size()));
}

// Starts an operation and waits for its completion, which must not run inside the call.
template <typename T>
Expected<T> await(const std::function<void(std::function<void(Expected<T>)>)>& start) {
  std::optional<Expected<T>> result;
  bool returned = false;
  start([&](Expected<T> r) {
    EXPECT_TRUE(returned) << "completion ran inside the call";
    result = std::move(r);
  });
  returned = true;
  EXPECT_TRUE(test::processEventsUntil([&] { return result.has_value(); }));
  return result ? std::move(*result) : Expected<T>(fail("<no completion>"));
}

TEST(PreferenceDecoding, WalkingOnWindowsIsOnOnlyWhenStoredAsTrue) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {R"({})", false},
      {R"({"walkOnWindows":true})", true},
      {R"({"walkOnWindows":false})", false},
      {R"({"walkOnWindows":"true"})", false},
      {R"({"walkOnWindows":1})", false},
      {R"({"walkOnWindows":null,"sizePreset":"L"})", false},
  };
  for (const auto& [stored, on] : cases) {
    const Preferences p = decodePreferences(Json::parse(stored));
    EXPECT_EQ(p.walkOnWindows, on) << stored;
    EXPECT_EQ(p.sizePreset, std::string(stored).find("\"L\"") != std::string::npos ? "L" : "M") << stored;
  }
}

TEST(PreferenceDecoding, EachMemberFallsBackToItsDefaultOnItsOwn) {
  const Preferences d = preferenceDefaults();
  EXPECT_EQ(d.sizePreset, "M");
  EXPECT_FALSE(d.autoStart);
  EXPECT_EQ(d.selectedPetId, "zizer-izuzari");
  EXPECT_FALSE(d.position);
  EXPECT_FALSE(d.onboardingSeen);
  EXPECT_EQ(d.languagePreference, "system");

  const Preferences full{"L", true, "my-cat", PetWindowPosition{1520, 880}, true, "en"};
  const std::vector<std::tuple<std::string, Json, Preferences>> cases = {
      {"no members", Json::object(), d},
      {"not an object", Json::array({1, 2}), d},
      {"a full file",
       Json::parse(R"({"sizePreset":"L","autoStart":true,"selectedPetId":"my-cat","position":{"x":1520,"y":880},)"
                   R"("onboardingSeen":true,"languagePreference":"en"})"),
       full},
      {"null size, others kept", Json::parse(R"({"sizePreset":null,"autoStart":true})"),
       Preferences{"M", true, "zizer-izuzari", std::nullopt, false, "system"}},
      {"every member of the wrong type",
       Json::parse(R"({"sizePreset":3,"autoStart":"yes","selectedPetId":7,"position":[1,2],)"
                   R"("onboardingSeen":1,"languagePreference":false})"),
       d},
      {"values outside the listed ones", Json::parse(R"({"sizePreset":"XL","languagePreference":"fr"})"), d},
      {"position with a text coordinate", Json::parse(R"({"position":{"x":"1","y":2}})"), d},
      {"position with fractions", Json::parse(R"({"position":{"x":-10.5,"y":2}})"),
       Preferences{"M", false, "zizer-izuzari", PetWindowPosition{-10.5, 2}, false, "system"}},
      {"unknown members", Json::parse(R"({"theme":"dark","onboardingSeen":true})"),
       Preferences{"M", false, "zizer-izuzari", std::nullopt, true, "system"}},
  };
  for (const auto& [name, stored, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(decodePreferences(stored), expected);
  }
}

// Inside the shell: the process's store and a bridge that records, in order, the events and the
// language commands, together with what the store held at that moment.
struct Shell {
  QTemporaryDir dir;
  std::string file = dir.filePath("settings.json").toStdString();
  bridge::QtExecutor executor;
  bridge::Bridge bridge{executor};
  std::unique_ptr<preferences::PreferencesService> service =
      std::make_unique<preferences::PreferencesService>(file, std::chrono::milliseconds(10));
  platform::dummy::DummyAutostart autostart;
  std::vector<std::string> log;

  Shell() {
    bridge.registerCommand({"set_app_language",
                            {{"preference", bridge::ArgType::String}},
                            bridge::RunsOn::MainThread,
                            [this](const bridge::Arguments& a) -> Expected<Json> {
                              log.push_back("set_app_language " + a.string("preference") + storedLanguage());
                              if (a.string("preference") == "fr") return fail("unknown language preference: fr");
                              return Json(nullptr);
                            }});
    bridge.events().listen("settings-changed", [this](const Json& payload) {
      log.push_back("settings-changed " + payload.dump() + storedLanguage());
    });
  }
  std::string storedLanguage() {
    auto store = service->store();
    if (!store) return "";
    auto v = (*store)->get("languagePreference");
    return v ? " (stored " + v->dump() + ")" : " (nothing stored)";
  }
  BridgeClient client() {
    bridge::PageContext c;
    c.bridge = &bridge;
    c.preferences = service.get();
    c.autostart = &autostart;
    return BridgeClient(c);
  }
  Json saved() {
    EXPECT_TRUE(service->flush().ok());
    return Json::parse(readText(file), nullptr, false);
  }
};

// Detached: the file standing in for the browser entry, in the client's data folder.
struct Detached {
  QTemporaryDir dir;
  std::string file = dir.filePath("kipper-settings.json").toStdString();
  BridgeClient client() { return BridgeClient::detached(dir.path().toStdString()); }
  Json saved() { return Json::parse(readText(file), nullptr, false); }
};

template <typename World>
struct BothModes : ::testing::Test {
  World world;
};
using Modes = ::testing::Types<Shell, Detached>;
TYPED_TEST_SUITE(BothModes, Modes);

TYPED_TEST(BothModes, NoFileGivesTheDefaults) {
  BridgeClient client = this->world.client();
  auto p = await<Preferences>([&](auto done) { readPreferences(client, done); });
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(*p, preferenceDefaults());
  auto position = await<std::optional<PetWindowPosition>>([&](auto done) { loadPetWindowPosition(client, done); });
  EXPECT_FALSE(position.value());
  EXPECT_EQ(await<bool>([&](auto done) { isOnboardingSeen(client, done); }).value(), false);
  EXPECT_EQ(await<std::string>([&](auto done) { readSelectedPetId(client, done); }).value(), "zizer-izuzari");
}

TYPED_TEST(BothModes, WritesSetOneMemberAndKeepTheRest) {
  writeText(this->world.file, R"({"theme":{"dark":true},"sizePreset":null,"languagePreference":"en"})");
  BridgeClient client = this->world.client();
  auto p = await<Preferences>([&](auto done) { readPreferences(client, done); });
  EXPECT_EQ(p->sizePreset, "M");
  EXPECT_EQ(p->languagePreference, "en");

  ASSERT_TRUE(await<void>([&](auto done) { savePetWindowPosition(client, {1520, 880.5}, done); }).ok());
  ASSERT_TRUE(await<void>([&](auto done) { markOnboardingSeen(client, done); }).ok());
  ASSERT_TRUE(await<void>([&](auto done) { writeSelectedPetId(client, "my-cat", done); }).ok());
  // As text: whole pixels stay whole numbers in the file.
  EXPECT_EQ(this->world.saved().dump(), R"({"theme":{"dark":true},"sizePreset":null,"languagePreference":"en",)"
                                        R"("position":{"x":1520,"y":880.5},"onboardingSeen":true,)"
                                        R"("selectedPetId":"my-cat"})");
  auto position = await<std::optional<PetWindowPosition>>([&](auto done) { loadPetWindowPosition(client, done); });
  EXPECT_EQ(position.value(), (PetWindowPosition{1520, 880.5}));
  EXPECT_EQ(await<bool>([&](auto done) { isOnboardingSeen(client, done); }).value(), true);
}

TEST(DetachedPreferences, AnEntryThatIsNotJsonReadsAsTheDefaultsAndTheNextWriteReplacesIt) {
  Detached world;
  writeText(world.file, "{not json");
  BridgeClient client = world.client();
  EXPECT_EQ(await<Preferences>([&](auto done) { readPreferences(client, done); }).value(), preferenceDefaults());
  auto state = std::make_shared<SharedUiState>("en-US");
  ASSERT_TRUE(await<void>([&](auto done) { changeSizePreset(client, state, "S", done); }).ok());
  EXPECT_EQ(world.saved(), (Json{{"sizePreset", "S"}}));
  EXPECT_EQ(state->get().sizePreset, "S");
}

TEST(DetachedPreferences, StartAtLoginIsNeverAskedAndTheStoredFlagIsUsed) {
  Detached world;
  writeText(world.file, R"({"autoStart":true})");
  platform::dummy::DummyAutostart autostart;
  bridge::PageContext context;
  context.appDataDir = world.dir.path().toStdString();
  context.autostart = &autostart;
  BridgeClient client(context);
  auto state = std::make_shared<SharedUiState>("en-US");
  ASSERT_TRUE(await<void>([&](auto done) { hydrateFromPreferences(client, state, done); }).ok());
  EXPECT_TRUE(state->get().autoStart);
  ASSERT_TRUE(await<void>([&](auto done) { changeAutoStart(client, state, false, done); }).ok());
  EXPECT_FALSE(state->get().autoStart);
  EXPECT_EQ(world.saved(), (Json{{"autoStart", false}}));
  EXPECT_TRUE(autostart.calls.empty());
}

TEST(ShellPreferences, ChoosingALanguageBroadcastsOnceAndSwitchesTheMenusAfterTheWrite) {
  Shell world;
  writeText(world.file, R"({"languagePreference":"zh","theme":"dark"})");
  BridgeClient client = world.client();
  auto state = std::make_shared<SharedUiState>("zh-CN");
  ASSERT_TRUE(await<void>([&](auto done) { hydrateFromPreferences(client, state, done); }).ok());
  world.log.clear();

  bool started = false;
  auto r = await<void>([&](auto done) {
    changeLanguagePreference(client, state, "en", done);
    started = true;
    EXPECT_EQ(state->get().language, "en") << "the window redraws at once";
  });
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(started);
  test::processEventsUntil([] { return false; }, 50);  // nothing else may follow
  // The event is delivered through the queue while the command runs at once: compare as a set.
  std::sort(world.log.begin(), world.log.end());
  EXPECT_EQ(world.log, (std::vector<std::string>{
                           R"(set_app_language en (stored "en"))",
                           R"(settings-changed {"languagePreference":"en"} (stored "en"))",
                       }));
  EXPECT_EQ(world.saved(), Json::parse(R"({"languagePreference":"en","theme":"dark"})"));
}

TEST(ShellPreferences, ChangingTheSizeBroadcastsItAlone) {
  Shell world;
  BridgeClient client = world.client();
  auto state = std::make_shared<SharedUiState>("en-US");
  ASSERT_TRUE(await<void>([&](auto done) { changeSizePreset(client, state, "L", done); }).ok());
  test::processEventsUntil([] { return false; }, 50);
  EXPECT_EQ(world.log, std::vector<std::string>{R"(settings-changed {"sizePreset":"L"} (nothing stored))"});
  EXPECT_EQ(world.saved(), (Json{{"sizePreset", "L"}}));
}

TEST(ShellPreferences, StartAtLoginFollowsTheSystemAndARefusalChangesNothing) {
  Shell world;
  writeText(world.file, R"({"autoStart":true})");
  world.autostart.enabled = true;
  world.autostart.failDisable = true;
  BridgeClient client = world.client();
  auto state = std::make_shared<SharedUiState>("en-US");
  ASSERT_TRUE(await<void>([&](auto done) { hydrateFromPreferences(client, state, done); }).ok());
  ASSERT_TRUE(state->get().autoStart);
  world.log.clear();
  int notifications = 0;
  auto unsubscribe = state->subscribe([&](const UiStateRecord&, const UiStateRecord&) { ++notifications; });

  auto refused = await<void>([&](auto done) { changeAutoStart(client, state, false, done); });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "login item refused");
  EXPECT_TRUE(state->get().autoStart) << "the switch stays on";
  EXPECT_EQ(notifications, 0);
  EXPECT_EQ(world.saved(), (Json{{"autoStart", true}}));

  world.autostart.failDisable = false;
  ASSERT_TRUE(await<void>([&](auto done) { changeAutoStart(client, state, false, done); }).ok());
  EXPECT_FALSE(world.autostart.enabled);
  EXPECT_FALSE(state->get().autoStart);
  EXPECT_EQ(world.saved(), (Json{{"autoStart", false}}));
  EXPECT_TRUE(world.log.empty()) << "no broadcast for start at login";
  unsubscribe();
}

TEST(ShellPreferences, HydrationTakesStartAtLoginFromTheSystemWhenItAnswers) {
  struct Case {
    std::string name;
    std::string stored;
    bool systemEnabled;
    bool systemFails;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"removed elsewhere", R"({"autoStart":true})", false, false, false},
      {"added elsewhere", R"({"autoStart":false})", true, false, true},
      {"query fails: stored on", R"({"autoStart":true})", false, true, true},
      {"query fails: nothing stored", "{}", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shell world;
    writeText(world.file, c.stored);
    world.autostart.enabled = c.systemEnabled;
    world.autostart.failQuery = c.systemFails;
    BridgeClient client = world.client();
    auto state = std::make_shared<SharedUiState>("en-US");
    ASSERT_TRUE(await<void>([&](auto done) { hydrateFromPreferences(client, state, done); }).ok());
    EXPECT_EQ(state->get().autoStart, c.expected);
    EXPECT_EQ(world.saved(), Json::parse(c.stored)) << "hydration writes nothing";
  }
}

TEST(ShellPreferences, HydrationAppliesTheStoredLanguageToStateAndMenus) {
  Shell world;
  writeText(world.file, R"({"sizePreset":"S","languagePreference":"en"})");
  BridgeClient client = world.client();
  auto state = std::make_shared<SharedUiState>("zh-CN");
  ASSERT_TRUE(await<void>([&](auto done) { hydrateFromPreferences(client, state, done); }).ok());
  EXPECT_EQ(state->get().sizePreset, "S");
  EXPECT_EQ(state->get().languagePreference, "en");
  EXPECT_EQ(state->get().language, "en");
  EXPECT_EQ(world.log, std::vector<std::string>{R"(set_app_language en (stored "en"))"});
}

TEST(ShellPreferences, AStoreThatCannotBeOpenedFailsTheOperationsAndChangesNothing) {
  Shell world;
  QDir().mkpath(QString::fromStdString(world.file));  // a folder where the file should be
  BridgeClient client = world.client();
  auto state = std::make_shared<SharedUiState>("en-US");
  auto hydrated = await<void>([&](auto done) { hydrateFromPreferences(client, state, done); });
  ASSERT_FALSE(hydrated.ok());
  EXPECT_TRUE(hydrated.error().starts_with("unable to read " + world.file)) << hydrated.error();
  EXPECT_EQ(state->get(), SharedUiState("en-US").get());
  EXPECT_TRUE(world.log.empty());

  auto written = await<void>([&](auto done) { changeSizePreset(client, state, "S", done); });
  EXPECT_FALSE(written.ok());
  EXPECT_EQ(state->get().sizePreset, "S") << "still in effect until the page reloads";
  EXPECT_TRUE(world.log.empty()) << "no broadcast after a failed write";
}

TEST(ShellPreferences, BothWindowsShareOneStoreAndTheLastWriteWins) {
  Shell world;
  BridgeClient pet = world.client();
  BridgeClient settings = world.client();
  writePreference(pet, "sizePreset", "S", nullptr);
  writePreference(settings, "sizePreset", "L", nullptr);
  auto p = await<Preferences>([&](auto done) { readPreferences(pet, done); });
  EXPECT_EQ(p->sizePreset, "L");
  EXPECT_EQ(world.saved(), (Json{{"sizePreset", "L"}}));
}

TEST(SharedUiState, SettersNotifyWithTheNewAndThePreviousRecordEvenWhenUnchanged) {
  SharedUiState state("zh-Hant-HK");
  EXPECT_EQ(state.get(), (UiStateRecord{"idle", "M", false, "unknown", "system", "zh"}));
  std::vector<std::pair<UiStateRecord, UiStateRecord>> seen;
  auto unsubscribe = state.subscribe([&](const UiStateRecord& next, const UiStateRecord& prev) {
    seen.emplace_back(next, prev);
  });
  state.setSizePreset("M");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, seen[0].second);

  state.setLanguagePreference("en");
  EXPECT_EQ(seen.back().first.language, "en");
  EXPECT_EQ(seen.back().second.language, "zh");
  state.hydrate({"L", true, "system"});
  EXPECT_EQ(state.get(), (UiStateRecord{"idle", "L", true, "unknown", "system", "zh"}));
  state.setState("walk");
  state.setDeviceAccess("active");
  state.setAutoStart(false);
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(state.get(), (UiStateRecord{"walk", "L", false, "active", "system", "zh"}));

  unsubscribe();
  unsubscribe();
  state.setState("idle");
  EXPECT_EQ(seen.size(), 6u);
}

TEST(SharedUiState, SubscribersMayLeaveWhileBeingNotified) {
  SharedUiState state("en");
  int first = 0, second = 0;
  std::function<void()> leaveFirst, leaveSecond;
  leaveFirst = state.subscribe([&](const UiStateRecord&, const UiStateRecord&) {
    ++first;
    leaveFirst();
    leaveSecond();
  });
  leaveSecond = state.subscribe([&](const UiStateRecord&, const UiStateRecord&) { ++second; });
  state.setState("sleep");
  state.setState("idle");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0) << "unsubscribed before its turn";
}

// The process's store: one for every caller, saved shortly after a change without being asked,
// and at once when flushed.
TEST(PreferencesService, SavesShortlyAfterAChangeAndAtOnceWhenFlushed) {
  QTemporaryDir dir;
  const std::string file = dir.filePath("settings.json").toStdString();
  {
    preferences::PreferencesService slow(file, std::chrono::hours(1));
    auto store = slow.store();
    ASSERT_TRUE(store.ok());
    EXPECT_EQ(slow.store().value(), *store) << "one store for every caller";
    (*store)->set("sizePreset", "S");
    QCoreApplication::processEvents();
    EXPECT_EQ(readText(file), "<missing>");
    ASSERT_TRUE(slow.flush().ok());
    EXPECT_EQ(Json::parse(readText(file)), (Json{{"sizePreset", "S"}}));
    (*store)->set("sizePreset", "L");
  }
  EXPECT_EQ(Json::parse(readText(file)), (Json{{"sizePreset", "L"}})) << "flushed when it ends";

  preferences::PreferencesService quick(file, std::chrono::milliseconds(1));
  (*quick.store())->set("autoStart", true);
  EXPECT_TRUE(test::processEventsUntil([&] { return readText(file).find("autoStart") != std::string::npos; }));
  EXPECT_EQ(Json::parse(readText(file)), (Json{{"sizePreset", "L"}, {"autoStart", true}}));
}

}  // namespace
}  // namespace tibbly::ui
