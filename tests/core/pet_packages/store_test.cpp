// The package store: creation and recovery, installation and replacement, listing, deletion,
// and crash safety shown by killing installations at their most delicate points.
#include "core/pet_packages/store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "core/pet_packages/file_io.h"
#include "core/pet_packages/validation.h"
#include "tests/support/package_fixtures.h"

namespace fs = std::filesystem;

namespace tibbly::core::packages {
namespace {

struct Store : ::testing::Test {
  test::TempDir dir;
  std::string root() const { return dir.path + "/appdata"; }

  std::unique_ptr<PetPackageStore> open() {
    auto store = PetPackageStore::open(root());
    EXPECT_TRUE(store.ok()) << (store.ok() ? "" : store.error());
    return store.ok() ? std::move(*store) : nullptr;
  }
  // Writes an archive of a package and returns its path.
  std::string archive(const std::string& name, const nlohmann::json& manifest, test::PngSpec png = {}) {
    const std::string path = dir.path + "/" + name + ".tibbly";
    test::writeFile(path, test::zipBytes(test::packageZip(manifest, test::validAtlas(), png)));
    return path;
  }
  static std::vector<std::string> entries(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Store, CreationMakesTheDirectoriesAndReopens) {
  ASSERT_TRUE(open());
  for (const char* d : {"pets", "pet-package-staging", "pet-package-backups"}) EXPECT_TRUE(fs::is_directory(root() + "/" + d));
  EXPECT_TRUE(open()) << "a second start with the directories present";
  test::writeFile(dir.path + "/file", "x");
  auto blocked = PetPackageStore::open(dir.path + "/file/appdata");
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().rfind("unable to create " + dir.path + "/file/appdata/pets: ", 0), 0u) << blocked.error();
}

TEST_F(Store, InstallListAndRead) {
  auto store = open();
  auto installed = store->install_archive(archive("cat", test::validManifest("cat-2", "Cat Two")));
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(installed->id, "cat-2");
  EXPECT_FALSE(installed->builtIn);
  EXPECT_EQ(installed->atlasPath, root() + "/pets/cat-2/atlas.png");
  EXPECT_EQ(installed->atlasJsonPath, root() + "/pets/cat-2/atlas.json");
  EXPECT_EQ(installed->revision.size(), 64u);
  EXPECT_EQ(installed->revision, *compute_revision(root() + "/pets/cat-2"));
  // An error number some earlier call left behind is no failure of this one.
  for (const int stale : {ENOENT, EINTR}) {
    errno = stale;
    auto again = compute_revision(root() + "/pets/cat-2");
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(*again, installed->revision);
  }
  EXPECT_EQ(test::readFile(root() + "/pets/cat-2/.tibbly-install.json"), "{\"revision\":\"" + installed->revision + "\"}");
  EXPECT_TRUE(entries(root() + "/pet-package-staging").empty()) << "no staging left";

  auto list = store->list();
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].id, "zizer-izuzari");
  EXPECT_TRUE((*list)[0].builtIn);
  EXPECT_EQ((*list)[0].revision, "bundled-0.1.1");
  EXPECT_EQ((*list)[0].atlasPath, "");
  EXPECT_EQ((*list)[1].revision, installed->revision);
  EXPECT_EQ(toJson((*list)[1]).dump(), toJson(*installed).dump());
}

TEST_F(Store, RevisionIsTheHashOfTheThreeHashes) {
  auto sha256sum = [](const std::string& path) {
    std::array<char, 128> buf{};
    FILE* pipe = popen(("sha256sum " + path + " | cut -c1-64").c_str(), "r");
    const bool read = fgets(buf.data(), buf.size(), pipe) != nullptr;
    pclose(pipe);
    return read ? std::string(buf.data(), 64) : std::string();
  };
  // Also with a pet.json at its size limit: every byte of it counts.
  for (const bool atLimit : {false, true}) {
    SCOPED_TRACE(atLimit ? "pet.json of 1,048,576 bytes" : "small pet.json");
    fs::remove_all(root());
    auto store = open();
    test::ZipSpec layout = test::packageZip(test::validManifest(), test::validAtlas());
    if (atLimit) layout.entries[0].data.append(1'048'576 - layout.entries[0].data.size(), ' ');
    test::writeFile(dir.path + "/cat.tibbly", test::zipBytes(layout));
    auto installed = store->install_archive(dir.path + "/cat.tibbly");
    ASSERT_TRUE(installed.ok()) << installed.error();
    // sha256(hex(sha256(pet.json)) + hex(sha256(atlas.json)) + hex(sha256(atlas.png))), by hand:
    const std::string d = root() + "/pets/cat-2/";
    test::TempDir tmp;
    std::string joined;
    for (const char* f : {"pet.json", "atlas.json", "atlas.png"}) joined += sha256sum(d + f);
    ASSERT_EQ(joined.size(), 192u);
    test::writeFile(tmp.path + "/joined", joined);
    EXPECT_EQ(installed->revision, sha256sum(tmp.path + "/joined"));
  }
}

TEST_F(Store, ReplacingAPackageSwapsTheWholeDirectory) {
  auto store = open();
  auto first = store->install_archive(archive("v1", test::validManifest()));
  ASSERT_TRUE(first.ok());
  test::writeFile(root() + "/pets/cat-2/only-in-old", "x");
  auto same = store->install_archive(archive("v1b", test::validManifest()));
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(same->revision, first->revision) << "identical files, identical revision";
  EXPECT_FALSE(fs::exists(root() + "/pets/cat-2/only-in-old")) << "the old directory is gone as a whole";

  auto second = store->install_archive(archive("v2", test::validManifest(), {192, 64, false, 7}));
  ASSERT_TRUE(second.ok());
  EXPECT_NE(second->revision, first->revision) << "one changed byte changes the revision";
  EXPECT_TRUE(entries(root() + "/pet-package-backups").empty());
  EXPECT_TRUE(entries(root() + "/pet-package-staging").empty());
}

TEST_F(Store, AStaleBackupIsClearedBeforeReplacing) {
  auto store = open();
  ASSERT_TRUE(store->install_archive(archive("v1", test::validManifest())).ok());
  // Left by an earlier installation that failed after backing up (step 11), while running.
  fs::create_directories(root() + "/pet-package-backups/cat-2");
  test::writeFile(root() + "/pet-package-backups/cat-2/pet.json", "stale");
  auto second = store->install_archive(archive("v2", test::validManifest(), {192, 64, false, 7}));
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->revision, *compute_revision(root() + "/pets/cat-2"));
  EXPECT_TRUE(entries(root() + "/pet-package-backups").empty());
}

// The promoting rename of a replacement fails (something took the package's place, or the staged
// copy vanished): the old version goes back when it can, and stays in the backup when it cannot.
TEST_F(Store, AFailedPromotionPutsTheOldVersionBack) {
  struct Case {
    const char* what;
    std::function<void(const std::string& root)> sabotage;  // between the two renames
    std::string expected;
    bool oldVersionInPets;
  };
  const std::string enoent = "No such file or directory (os error 2)";
  const std::string notEmpty = "Directory not empty (os error 39)";
  const Case cases[] = {
      {"the staged copy vanished", [](const std::string& r) {
         for (const auto& e : fs::directory_iterator(r + "/pet-package-staging")) fs::remove_all(e.path());
       }, "unable to promote installed role: " + enoent, true},
      {"a folder took the package's place", [](const std::string& r) {
         fs::create_directories(r + "/pets/cat-2");
         test::writeFile(r + "/pets/cat-2/intruder", "x");
       }, "unable to promote installed role: " + notEmpty + "; unable to restore previous role: " + notEmpty, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root());
    auto store = open();
    auto old = store->install_archive(archive("v1", test::validManifest()));
    ASSERT_TRUE(old.ok());
    const std::string oldMeta = test::readFile(root() + "/pets/cat-2/.tibbly-install.json");
    store->setCheckpoint([&](std::string_view point) {
      if (point == "backed-up") c.sabotage(root());
    });
    auto r = store->install_archive(archive("v2", test::validManifest(), {192, 64, false, 7}));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.expected);
    const std::string where = c.oldVersionInPets ? "/pets/cat-2" : "/pet-package-backups/cat-2";
    EXPECT_EQ(test::readFile(root() + where + "/.tibbly-install.json"), oldMeta) << "the old version is in " << where;
    EXPECT_TRUE(entries(root() + "/pet-package-staging").empty());
  }
}

TEST_F(Store, AFailedInstallationChangesNothing) {
  auto store = open();
  ASSERT_TRUE(store->install_archive(archive("v1", test::validManifest())).ok());
  const std::string before = test::readFile(root() + "/pets/cat-2/.tibbly-install.json");
  nlohmann::json bad = test::validManifest();
  bad["states"]["idle"]["fps"] = 0;
  auto r = store->install_archive(archive("bad", bad));
  EXPECT_EQ(r.error(), "invalid fps for state idle: 0");
  EXPECT_EQ(test::readFile(root() + "/pets/cat-2/.tibbly-install.json"), before);
  EXPECT_TRUE(entries(root() + "/pet-package-staging").empty()) << "staging removed after a failure too";
  test::writeFile(dir.path + "/junk.tibbly", "junk");
  EXPECT_EQ(store->install_archive(dir.path + "/junk.tibbly").error(), "role package ZIP footer is missing");
}

// Every flush, by the path of the flushed file or folder, with the store's checkpoints between
// them; a flush of `failing` fails with EIO.
// The path of an open file or folder, as the system names it.
std::string pathOfFd(int fd) {
#ifdef __APPLE__
  char path[PATH_MAX] = {};
  return ::fcntl(fd, F_GETPATH, path) == 0 ? std::string(path) : std::string();
#else
  std::error_code ec;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
#endif
}

struct SyncLog {
  std::vector<std::string> events;
  std::string failing;
  explicit SyncLog(PetPackageStore& store) {
    setSyncCallForTesting([this](int fd) {
      const std::string path = pathOfFd(fd);
      events.push_back(path);
      if (path == failing) {
        errno = EIO;
        return -1;
      }
      return ::fsync(fd);
    });
    store.setCheckpoint([this](std::string_view point) { events.push_back("@" + std::string(point)); });
  }
  ~SyncLog() { setSyncCallForTesting(nullptr); }
  // Position of the first event equal to `what` at or after `from`; events.size() when none.
  size_t find(const std::string& what, size_t from = 0) const {
    for (size_t i = from; i < events.size(); ++i) {
      if (events[i] == what) return i;
    }
    return events.size();
  }
};

TEST_F(Store, EveryStepOfAnInstallationIsFlushedBeforeTheNextDependsOnIt) {
  auto store = open();
  const std::string staging = root() + "/pet-package-staging/" + std::to_string(::getpid()) + "-" +
                              std::to_string(STAGING_SEQUENCE.load());
  {
    SyncLog sync(*store);
    ASSERT_TRUE(store->install_archive(archive("v1", test::validManifest())).ok());
    for (const char* f : {"pet.json", "atlas.json", "atlas.png"}) {
      EXPECT_LT(sync.find(staging + "/" + f), sync.find("@extracted")) << f;
    }
    const size_t meta = sync.find(staging + "/.tibbly-install.json");
    const size_t folder = sync.find(staging, meta);
    const size_t pets = sync.find(root() + "/pets", folder);
    EXPECT_LT(meta, folder) << "metadata, then the folder holding it";
    EXPECT_LT(pets, sync.find("@promoted")) << "pets/ flushed after the promoting rename";
  }
  {
    SyncLog sync(*store);
    ASSERT_TRUE(store->install_archive(archive("v2", test::validManifest(), {192, 64, false, 7})).ok());
    EXPECT_LT(sync.find(root() + "/pet-package-backups"), sync.find("@backed-up")) << "the backup is durable first";
    EXPECT_LT(sync.find(root() + "/pets", sync.find("@backed-up")), sync.find("@promoted"));
    EXPECT_LT(sync.find(root() + "/pet-package-backups", sync.find("@promoted")), sync.events.size())
        << "the backup's removal is flushed too";
  }
}

TEST_F(Store, AFailedFlushIsReportedWithItsSystemError) {
  const std::string eio = "Input/output error (os error 5)";
  struct Case {
    const char* what;
    bool replacing;
    std::string failing;  // below the root
    std::string expected;
    bool newVersionInstalled;
  };
  const Case cases[] = {
      {"install metadata", false, "/.tibbly-install.json", "unable to write install metadata: " + eio, false},
      {"pets/ after promotion", false, "/pets", "unable to sync " + root() + "/pets: " + eio, true},
      {"backups/ before replacing", true, "/pet-package-backups", "unable to back up installed role: " + eio, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root());
    auto store = open();
    ASSERT_TRUE(store);
    std::string before;
    if (c.replacing) {
      ASSERT_TRUE(store->install_archive(archive("v1", test::validManifest())).ok());
      before = test::readFile(root() + "/pets/cat-2/.tibbly-install.json");
    }
    SyncLog sync(*store);
    const std::string staging = root() + "/pet-package-staging/" + std::to_string(::getpid()) + "-" +
                                std::to_string(STAGING_SEQUENCE.load());
    sync.failing = c.failing == "/.tibbly-install.json" ? staging + c.failing : root() + c.failing;
    auto r = store->install_archive(archive("v2", test::validManifest(), {192, 64, false, 9}));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.expected);
    if (c.replacing) {
      EXPECT_EQ(test::readFile(root() + "/pets/cat-2/.tibbly-install.json"), before) << "old version back in place";
    } else {
      EXPECT_EQ(fs::exists(root() + "/pets/cat-2"), c.newVersionInstalled);
    }
    EXPECT_TRUE(entries(root() + "/pet-package-staging").empty());
  }
}

TEST_F(Store, StagingNamesUseTheProcessIdAndTheSequence) {
  auto store = open();
  std::vector<std::string> seen;
  store->setCheckpoint([&](std::string_view point) {
    if (point == "extracted") seen = entries(root() + "/pet-package-staging");
  });
  const uint64_t next = STAGING_SEQUENCE.load();
  ASSERT_TRUE(store->install_archive(archive("cat", test::validManifest())).ok());
  EXPECT_EQ(seen, std::vector<std::string>{std::to_string(::getpid()) + "-" + std::to_string(next)});
  EXPECT_EQ(STAGING_SEQUENCE.load(), next + 1);
}

TEST_F(Store, RecoveryOfEachLeftoverState) {
  ASSERT_TRUE(open());
  auto store = open();
  ASSERT_TRUE(store->install_archive(archive("a", test::validManifest("kept"))).ok());
  ASSERT_TRUE(store->install_archive(archive("b", test::validManifest("restored"))).ok());
  // A staging remnant; a backup without its package; a stale backup beside a complete package.
  fs::create_directories(root() + "/pet-package-staging/999-3/sub");
  test::writeFile(root() + "/pet-package-staging/999-3/sub/pet.json", "{");
  fs::rename(root() + "/pets/restored", root() + "/pet-package-backups/restored");
  fs::create_directories(root() + "/pet-package-backups/kept");
  test::writeFile(root() + "/pet-package-backups/kept/pet.json", "old");

  auto reopened = open();
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(entries(root() + "/pet-package-staging").empty());
  EXPECT_TRUE(entries(root() + "/pet-package-backups").empty());
  EXPECT_EQ(entries(root() + "/pets"), (std::vector<std::string>{"kept", "restored"}));
  EXPECT_TRUE(reopened->list().ok());
}

TEST_F(Store, ListingOrderSkipsAndFailures) {
  auto store = open();
  ASSERT_TRUE(store->install_archive(archive("1", test::validManifest("z-1", "alpha"))).ok());
  ASSERT_TRUE(store->install_archive(archive("2", test::validManifest("y-1", "Beta"))).ok());
  ASSERT_TRUE(store->install_archive(archive("3", test::validManifest("x-1", "beta"))).ok());
  // Upper-case Ö sorts before ö as bytes: only real Unicode lower-casing puts öde first.
  ASSERT_TRUE(store->install_archive(archive("4", test::validManifest("w-1", "Ölfass"))).ok());
  ASSERT_TRUE(store->install_archive(archive("5", test::validManifest("v-1", "öde"))).ok());
  test::writeFile(root() + "/pets/stray-file", "x");
  fs::create_directory_symlink(root() + "/pets/z-1", root() + "/pets/link");
  fs::rename(root() + "/pets/y-1", root() + "/pets/renamed-by-hand");

  auto list = store->list();
  ASSERT_TRUE(list.ok()) << list.error();
  std::vector<std::string> order;
  for (const auto& p : *list) order.push_back(p.name + " (" + p.id + ")");
  EXPECT_EQ(order, (std::vector<std::string>{"Zodir (zizer-izuzari)", "alpha (z-1)", "beta (x-1)", "Beta (y-1)",
                                             "öde (v-1)", "Ölfass (w-1)"}));
  EXPECT_EQ((*list)[3].atlasPath, root() + "/pets/renamed-by-hand/atlas.png") << "listed under its manifest id";

  ASSERT_EQ(::unlink((root() + "/pets/x-1/.tibbly-install.json").c_str()), 0);
  EXPECT_EQ(store->list().error(), "installed role metadata is missing: No such file or directory (os error 2)");
  test::writeFile(root() + "/pets/x-1/.tibbly-install.json", "{\"other\":1}");
  EXPECT_EQ(store->list().error().rfind("invalid installed role metadata: ", 0), 0u);
  const std::string meta = root() + "/pets/x-1/.tibbly-install.json";
  ASSERT_EQ(::unlink(meta.c_str()), 0);
  ASSERT_EQ(::mkdir(meta.c_str(), 0755), 0);
  EXPECT_EQ(store->list().error(), "installed role metadata is missing: Is a directory (os error 21)");
  ASSERT_EQ(::rmdir(meta.c_str()), 0);
  ASSERT_EQ(::mkfifo(meta.c_str(), 0644), 0);
  EXPECT_EQ(store->list().error(), "installed role metadata is missing: not a regular file") << "and no blocking";
  ASSERT_EQ(::unlink(meta.c_str()), 0);
  const std::string small = "{\"revision\":\"r\"}";
  test::writeFile(meta, small + std::string(65536 - small.size(), ' '));
  EXPECT_TRUE(store->list().ok()) << "metadata of exactly 64 KiB is read";
  test::writeFile(meta, small + std::string(65537 - small.size(), ' '));
  EXPECT_EQ(store->list().error(), "invalid installed role metadata: larger than 65536 bytes");
  test::writeFile(root() + "/pets/x-1/.tibbly-install.json", "{\"revision\":\"r\",\"extra\":true}");
  ASSERT_TRUE(store->list().ok());
  ASSERT_EQ(::unlink((root() + "/pets/x-1/atlas.png").c_str()), 0);
  auto broken = store->list();
  ASSERT_FALSE(broken.ok()) << "no entry at all, not even the shipped one";
  EXPECT_EQ(broken.error(), "atlas.png is missing or unreadable: No such file or directory (os error 2)");

  fs::remove_all(root() + "/pets");
  EXPECT_EQ(store->list().error(), "unable to list installed roles: No such file or directory (os error 2)");
}

// Every import and every listing opens files and folders; one left open per operation piles up
// until the program can open nothing at all.
TEST_F(Store, InstallingAndListingLeaveNoDescriptorOpen) {
  if (!fs::is_directory("/proc/self/fd")) GTEST_SKIP() << "needs /proc/self/fd";
  auto openDescriptors = [] {
    size_t n = 0;
    for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it) ++n;
    return n;
  };
  auto store = open();
  const std::string v1 = archive("v1", test::validManifest());
  const std::string v2 = archive("v2", test::validManifest(), {192, 64, false, 7});
  test::ZipSpec bomb = test::packageZip(test::validManifest(), test::validAtlas());
  bomb.entries[0].data = std::string(2 * 1024 * 1024, ' ');
  bomb.entries[0].declaredSize = 100;
  test::writeFile(dir.path + "/bomb.tibbly", test::zipBytes(bomb));
  ASSERT_TRUE(store->install_archive(v1).ok());  // whatever the libraries open once, for good
  const size_t before = openDescriptors();
  ASSERT_TRUE(store->install_archive(v2).ok()) << "a replacement";
  ASSERT_TRUE(store->list().ok());
  EXPECT_EQ(store->install_archive(dir.path + "/bomb.tibbly").error(), "actual extracted bytes exceed limits at pet.json");
  ASSERT_TRUE(store->delete_installed("cat-2").ok());
  ASSERT_TRUE(store->install_archive(v1).ok()) << "a fresh installation";
  EXPECT_EQ(openDescriptors(), before);
}

TEST_F(Store, Deletion) {
  auto store = open();
  ASSERT_TRUE(store->install_archive(archive("cat", test::validManifest("cat-2"))).ok());
  struct Case {
    std::string id;
    std::string expected;
  };
  const Case refusals[] = {
      {"zizer-izuzari", "built-in role cannot be deleted: zizer-izuzari"},
      {"../pets", "invalid role id for deletion: ../pets"},
      {"Cat", "invalid role id for deletion: Cat"},
      {"", "invalid role id for deletion: "},
      {"not-here", "installed role does not exist: not-here"},
  };
  for (const auto& c : refusals) EXPECT_EQ(store->delete_installed(c.id).error(), c.expected) << c.id;

  // A symbolic link to a directory is removed, never followed.
  fs::create_directories(dir.path + "/outside");
  test::writeFile(dir.path + "/outside/keep.txt", "keep");
  fs::create_directory_symlink(dir.path + "/outside", root() + "/pets/linked");
  ASSERT_TRUE(store->delete_installed("linked").ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(root() + "/pets/linked")));
  EXPECT_EQ(test::readFile(dir.path + "/outside/keep.txt"), "keep");
  // A plain file is not a package.
  test::writeFile(root() + "/pets/plain", "x");
  EXPECT_EQ(store->delete_installed("plain").error(), "installed role does not exist: plain");

  ASSERT_TRUE(store->delete_installed("cat-2").ok());
  EXPECT_FALSE(fs::exists(root() + "/pets/cat-2"));
  EXPECT_EQ(store->list()->size(), 1u);
}

TEST_F(Store, AHolderThatDiesPoisonsTheLock) {
  auto store = open();
  store->setCheckpoint([](std::string_view) { throw std::runtime_error("crash inside the lock"); });
  EXPECT_THROW((void)store->install_archive(archive("cat", test::validManifest())), std::runtime_error);
  store->setCheckpoint(nullptr);
  EXPECT_EQ(store->install_archive(archive("cat", test::validManifest())).error(), "role package mutation lock is poisoned");
  EXPECT_EQ(store->delete_installed("cat-2").error(), "role package mutation lock is poisoned");
  EXPECT_EQ(store->delete_installed("Cat").error(), "invalid role id for deletion: Cat") << "id rules come first";
}

// Runs an installation in a child process that SIGKILLs itself at `point`.
void installAndDieAt(const std::string& root, const std::string& archive, const std::string& point) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto store = PetPackageStore::open(root);
    if (!store) _exit(3);
    (*store)->setCheckpoint([&](std::string_view at) {
      if (at == point) ::kill(::getpid(), SIGKILL);
    });
    (void)(*store)->install_archive(archive);
    _exit(4);  // never reached for the points used below
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << point << " status " << status;
}

TEST_F(Store, KilledInstallationsLeaveTheOldOrTheNewPackageNeverAMix) {
  for (const std::string point : {"extracted", "backed-up", "promoted"}) {
    SCOPED_TRACE(point);
    test::TempDir scratch;
    const std::string storeRoot = scratch.path + "/appdata";
    auto first = PetPackageStore::open(storeRoot);
    ASSERT_TRUE(first.ok());
    auto old = (*first)->install_archive(archive("old", test::validManifest()));
    ASSERT_TRUE(old.ok());
    const std::string newArchive = archive("new", test::validManifest(), {192, 64, false, 9});
    const std::string newRevision = [&] {
      test::TempDir other;
      auto s = PetPackageStore::open(other.path);
      return (*s)->install_archive(newArchive)->revision;
    }();

    installAndDieAt(storeRoot, newArchive, point);

    auto reopened = PetPackageStore::open(storeRoot);
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    EXPECT_TRUE(entries(storeRoot + "/pet-package-staging").empty());
    EXPECT_TRUE(entries(storeRoot + "/pet-package-backups").empty());
    auto list = (*reopened)->list();
    ASSERT_TRUE(list.ok()) << list.error();
    ASSERT_EQ(list->size(), 2u);
    const auto& pkg = (*list)[1];
    EXPECT_EQ(pkg.revision, *compute_revision(storeRoot + "/pets/cat-2")) << "metadata matches the files";
    if (point == "promoted") {
      EXPECT_EQ(pkg.revision, newRevision);
    } else {
      EXPECT_EQ(pkg.revision, old->revision);
    }
  }
}

TEST(ShippedPackage, EntryFromTheBuiltInManifest) {
  auto shipped = shipped_package();
  ASSERT_TRUE(shipped.ok()) << shipped.error();
  EXPECT_EQ(shipped->id, "zizer-izuzari");
  EXPECT_EQ(shipped->name, "Zodir");
  EXPECT_EQ(shipped->author, "Tibbly");
  EXPECT_EQ(shipped->license, "proprietary");
  EXPECT_TRUE(shipped->builtIn);
  EXPECT_EQ(shipped->manifest.states.size(), 28u);
  EXPECT_EQ(shipped->manifest.frame, (PetFrame{512, 512}));
  EXPECT_EQ(toJson(*shipped).dump().rfind(
                R"({"id":"zizer-izuzari","name":"Zodir","author":"Tibbly","license":"proprietary","builtIn":true,)", 0),
            0u);
  // The serialized manifest: fixed key order, nulls for absent options, maps in byte order.
  const Json m = toJson(shipped->manifest);
  std::vector<std::string> keys;
  for (const auto& [k, v] : m.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "id", "name", "author", "license", "assets", "frame",
                                            "display", "states"}));
  EXPECT_EQ(m["states"].begin().key(), "annoyed");
  EXPECT_EQ(m["states"]["idle"].dump(),
            R"({"frames":["idle_0","idle_1","idle_2","idle_3"],"fps":6.0,"loop":true,"holdMs":null,"priority":null,"cooldownMs":null,"weight":null})");
  EXPECT_EQ(m["display"]["interactionZones"][0].dump(),
            R"({"id":"tail","shape":"ellipse","x":42.0,"y":340.0,"width":128.0,"height":136.0})");
}

}  // namespace
}  // namespace tibbly::core::packages
