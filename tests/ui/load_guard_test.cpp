// The note that keeps a package which took the process down from doing it on every start.
#include "ui/pet/load_guard.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/package_fixtures.h"

namespace tibbly::ui {
namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

TEST(PetLoadGuard, AStartThatDiedWhileLoadingIsNoticedOnce) {
  test::TempDir dir;
  const PetLoadGuard guard(dir.path);
  EXPECT_EQ(guard.takeOverLeftover(), std::nullopt);

  // A start that showed its package leaves nothing behind.
  guard.loading("tabby");
  EXPECT_TRUE(exists(guard.loadingPath())) << "written before loading";
  guard.loaded();
  EXPECT_EQ(PetLoadGuard(dir.path).takeOverLeftover(), std::nullopt);

  // One that died while loading: the next start finds it, and only that start takes it over.
  guard.loading("tabby");
  const PetLoadGuard next(dir.path);
  EXPECT_EQ(next.takeOverLeftover(), "tabby");
  EXPECT_EQ(next.failedLastTime(), "tabby");
  EXPECT_FALSE(exists(guard.loadingPath()));
  EXPECT_EQ(next.takeOverLeftover(), std::nullopt);
  EXPECT_EQ(next.failedLastTime(), "tabby") << "until the user tries it again";
  next.clearFailed();
  EXPECT_EQ(next.failedLastTime(), std::nullopt);
}

TEST(PetLoadGuard, OddNotesAreIgnoredWithoutBlocking) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }},
      {"empty", [](const std::string& p) { std::ofstream(p).flush(); }},
      {"too long", [](const std::string& p) { std::ofstream(p) << std::string(5000, 'a'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const PetLoadGuard guard(dir.path);
    c.make(guard.loadingPath());
    c.make(guard.failedPath());
    EXPECT_EQ(guard.takeOverLeftover(), std::nullopt);
    EXPECT_EQ(guard.failedLastTime(), std::nullopt);
  }
  // Without a data folder (no core) the guard does nothing at all.
  const PetLoadGuard off("");
  off.loading("tabby");
  EXPECT_EQ(off.takeOverLeftover(), std::nullopt);
}

}  // namespace
}  // namespace tibbly::ui
