// The preferences file: what a fresh, a foreign and a damaged file give, what saving leaves on
// disk, and that a save cut short by SIGKILL never leaves a broken file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <random>
#include <set>
#include <thread>

#include "shell/preferences/store.h"
#include "tests/support/package_fixtures.h"

namespace tibbly::preferences {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> folderListing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// An object holding arrays down to `levels` levels of nesting, the object itself the first.
std::string nested(int levels) {
  return "{\"theme\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

TEST(PreferencesStore, NoFileIsAnEmptyStoreAndTheFirstSaveCreatesFolderAndFile) {
  test::TempDir dir;
  const std::string path = dir.path + "/data/com.tibbly.tibbly/settings.json";
  auto store = PreferencesStore::open(path);
  ASSERT_TRUE(store.ok()) << store.error();
  EXPECT_EQ((*store)->entries(), Json::object());
  EXPECT_FALSE((*store)->movedAside());
  ASSERT_TRUE((*store)->save().ok());
  EXPECT_FALSE(fs::exists(path)) << "nothing changed, nothing written";

  (*store)->set("sizePreset", "L");
  ASSERT_TRUE((*store)->save().ok());
  EXPECT_EQ(Json::parse(test::readFile(path)), (Json{{"sizePreset", "L"}}));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(folderListing(dir.path + "/data/com.tibbly.tibbly"), std::vector<std::string>{"settings.json"})
      << "no temporary file stays behind";
}

TEST(PreferencesStore, MembersItDoesNotKnowSurviveAWriteInPlace) {
  test::TempDir dir;
  const std::string path = dir.path + "/settings.json";
  test::writeFile(path, R"({"theme":{"dark":[1,2]},"sizePreset":"L","x-extra":null})");
  auto store = PreferencesStore::open(path);
  ASSERT_TRUE(store.ok()) << store.error();
  (*store)->set("sizePreset", "S");
  (*store)->set("languagePreference", "en");
  ASSERT_TRUE((*store)->save().ok());
  EXPECT_EQ(Json::parse(test::readFile(path)).dump(),
            R"({"theme":{"dark":[1,2]},"sizePreset":"S","x-extra":null,"languagePreference":"en"})");
}

TEST(PreferencesStore, AHundredLevelsOfNestingAreKeptAndWrittenBack) {
  test::TempDir dir;
  const std::string path = dir.path + "/settings.json";
  test::writeFile(path, nested(100));
  auto store = PreferencesStore::open(path);
  ASSERT_TRUE(store.ok()) << store.error();
  EXPECT_FALSE((*store)->movedAside());
  (*store)->set("sizePreset", "S");
  ASSERT_TRUE((*store)->save().ok());
  EXPECT_EQ(Json::parse(test::readFile(path))["theme"], Json::parse(nested(100))["theme"]);
}

TEST(PreferencesStore, AFileThatIsNotAJsonObjectIsMovedAsideNotOverwritten) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"truncated", R"({"sizePreset":"L","autoSt)"},
      {"empty", ""},
      {"garbage", "\x01\x02 not json at all"},
      {"array", R"([{"sizePreset":"L"}])"},
      {"string", R"("L")"},
      {"null", "null"},
      {"invalid UTF-8", "{\"selectedPetId\":\"\xff\xfe\"}"},
      // Deep enough to overflow the stack when the value is copied or written recursively.
      {"nested too deep", "{\"theme\":" + std::string(200000, '[') + std::string(200000, ']') + "}"},
      {"one level too deep", nested(101)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    test::TempDir dir;
    const std::string path = dir.path + "/settings.json";
    test::writeFile(path, bytes);
    auto store = PreferencesStore::open(path);
    ASSERT_TRUE(store.ok()) << store.error();
    EXPECT_EQ((*store)->entries(), Json::object()) << "starts from the defaults";
    ASSERT_TRUE((*store)->movedAside());
    const std::string aside = *(*store)->movedAside();
    EXPECT_EQ(fs::path(aside).parent_path(), fs::path(dir.path));
    EXPECT_TRUE(fs::path(aside).filename().string().starts_with("settings.json.corrupt-")) << aside;
    EXPECT_EQ(test::readFile(aside), bytes);
    EXPECT_FALSE(fs::exists(path));

    (*store)->set("sizePreset", "S");
    ASSERT_TRUE((*store)->save().ok());
    EXPECT_EQ(test::readFile(aside), bytes) << "the kept copy is never touched again";
    EXPECT_EQ(Json::parse(test::readFile(path)), (Json{{"sizePreset", "S"}}));
  }
}

TEST(PreferencesStore, CorruptFilesMovedAsideInTheSameSecondKeepTheirOwnNames) {
  test::TempDir dir;
  const std::string path = dir.path + "/settings.json";
  std::set<std::string> asides;
  for (int i = 0; i < 3; ++i) {
    test::writeFile(path, "broken " + std::to_string(i));
    auto store = PreferencesStore::open(path);
    ASSERT_TRUE(store.ok()) << store.error();
    asides.insert(*(*store)->movedAside());
  }
  EXPECT_EQ(asides.size(), 3u);
  for (const auto& a : asides) EXPECT_TRUE(test::readFile(a).starts_with("broken "));
}

TEST(PreferencesStore, AFileThatCannotBeReadIsAnErrorAndStaysWhereItIs) {
  test::TempDir dir;
  const std::string path = dir.path + "/settings.json";
  fs::create_directory(path);  // reading a folder fails, unlike a damaged file
  auto store = PreferencesStore::open(path);
  ASSERT_FALSE(store.ok());
  EXPECT_TRUE(store.error().starts_with("unable to read " + path + ": ")) << store.error();
  EXPECT_EQ(folderListing(dir.path), std::vector<std::string>{"settings.json"});
}

// Whatever sits where the file should be, opening returns at once: a FIFO (which a plain read
// would wait on for ever), a device, or a file far larger than preferences ever are.
TEST(PreferencesStore, ThingsThatAreNotASmallFileNeverHoldUpOpening) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
    bool movedAside;  // else: an error, and the thing stays untouched
  };
  const Case cases[] = {
      {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
      {"link to a device", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }, false},
      {"larger than the limit", [](const std::string& p) {
         test::writeFile(p, "{\"theme\":\"" + std::string(kSettingsFileLimit, 'x') + "\"}");
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string path = dir.path + "/settings.json";
    c.make(path);
    // Run where a hang shows as a failure rather than a stuck test program.
    auto opened = std::async(std::launch::async, [&] { return PreferencesStore::open(path); });
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "opening blocked";
    auto store = opened.get();
    if (!c.movedAside) {
      ASSERT_FALSE(store.ok());
      EXPECT_EQ(store.error(), "unable to read " + path + ": not a regular file");
      EXPECT_EQ(folderListing(dir.path), std::vector<std::string>{"settings.json"});
      continue;
    }
    ASSERT_TRUE(store.ok()) << store.error();
    ASSERT_TRUE((*store)->movedAside());
    EXPECT_FALSE((*store)->get("theme"));
    EXPECT_EQ(fs::file_size(*(*store)->movedAside()), kSettingsFileLimit + 12) << "kept whole for the user";
    EXPECT_FALSE(fs::exists(path));
  }
  // The largest file allowed is still read.
  test::TempDir dir;
  const std::string path = dir.path + "/settings.json";
  test::writeFile(path, "{\"theme\":\"" + std::string(kSettingsFileLimit - 12, 'x') + "\"}");
  auto store = PreferencesStore::open(path);
  ASSERT_TRUE(store.ok()) << store.error();
  EXPECT_FALSE((*store)->movedAside());
  EXPECT_TRUE((*store)->get("theme"));
}

TEST(PreferencesStore, AFailedSaveKeepsTheChangesForTheNextOne) {
  test::TempDir dir;
  const std::string folder = dir.path + "/appdata";
  auto store = PreferencesStore::open(folder + "/settings.json");
  ASSERT_TRUE(store.ok()) << store.error();
  test::writeFile(folder, "a file where the folder should be");
  (*store)->set("onboardingSeen", true);
  auto saved = (*store)->save();
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "unable to create " + folder + ": Not a directory (os error 20)");
  EXPECT_TRUE((*store)->dirty());

  fs::remove(folder);
  ASSERT_TRUE((*store)->save().ok());
  EXPECT_FALSE((*store)->dirty());
  EXPECT_EQ(Json::parse(test::readFile(folder + "/settings.json")), (Json{{"onboardingSeen", true}}));
}

TEST(PreferencesStore, OpeningRemovesTemporariesThatSavesCutShortLeftBehind) {
  test::TempDir dir;
  const std::string path = dir.path + "/settings.json";
  test::writeFile(path, R"({"sizePreset":"L"})");
  test::writeFile(dir.path + "/.settings.json.tmp-OLD123", R"({"sizePr)");
  test::writeFile(dir.path + "/.settings.json.tmp-NEW456", R"({"sizePr)");
  test::writeFile(dir.path + "/.other.json.tmp-OLD789", "not ours");
  for (const char* old : {"/.settings.json.tmp-OLD123", "/.other.json.tmp-OLD789"}) {
    fs::last_write_time(dir.path + old, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  }
  ASSERT_TRUE(PreferencesStore::open(path).ok());
  EXPECT_EQ(folderListing(dir.path), (std::vector<std::string>{".other.json.tmp-OLD789", ".settings.json.tmp-NEW456",
                                                               "settings.json"}))
      << "a fresh one may belong to a save still running in another process";
}

TEST(PreferencesStore, EveryChangeIsReported) {
  test::TempDir dir;
  auto store = PreferencesStore::open(dir.path + "/settings.json");
  ASSERT_TRUE(store.ok());
  int changes = 0;
  (*store)->setOnChange([&] { ++changes; });
  (*store)->set("a", 1);
  (*store)->set("a", 1);
  EXPECT_TRUE((*store)->remove("a"));
  EXPECT_FALSE((*store)->remove("a"));
  EXPECT_EQ(changes, 3);
}

// A child saves in a loop and is killed at a random moment, many times over: the file is always
// a whole JSON object holding one of the states the child saved, with the foreign member intact.
// The child reports each finished save, so every run can wait for a few of them before the kill.
TEST(PreferencesStore, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  test::TempDir dir;
  const std::string path = dir.path + "/settings.json";
  test::writeFile(path, R"({"keep":{"unknown":true},"counter":0,"payload":""})");
  auto payloadFor = [](int64_t n) {
    std::string p;
    for (int i = 0; i < 400; ++i) p += std::to_string(n);
    return p;
  };
  std::mt19937 random(20261216);
  int64_t lastSeen = 0;
  for (int run = 0; run < 150; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    int saves[2];
    ASSERT_EQ(::pipe(saves), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(saves[0]);
      auto store = PreferencesStore::open(path);
      if (!store) _exit(3);
      int64_t n = (*store)->get("counter").value_or(0).get<int64_t>();
      for (;;) {
        ++n;
        (*store)->set("counter", n);
        (*store)->set("payload", payloadFor(n));
        if (!(*store)->save()) _exit(4);
        if (::write(saves[1], "s", 1) != 1) _exit(5);
      }
    }
    ::close(saves[1]);
    const int waitFor = std::uniform_int_distribution<int>(0, 2)(random);
    int finished = 0;
    char byte;
    while (finished < waitFor && ::read(saves[0], &byte, 1) == 1) ++finished;
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ::close(saves[0]);
    ASSERT_EQ(finished, waitFor) << "the writer stopped with status " << status;
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with status " << status;

    const Json saved = Json::parse(test::readFile(path), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << test::readFile(path);
    EXPECT_EQ(saved["keep"], (Json{{"unknown", true}}));
    const int64_t counter = saved["counter"].get<int64_t>();
    EXPECT_GE(counter, lastSeen + finished) << "a finished save is missing";
    EXPECT_EQ(saved["payload"], counter == 0 ? "" : payloadFor(counter)) << "members of two saves mixed";
    lastSeen = counter;
  }
}

}  // namespace
}  // namespace tibbly::preferences
