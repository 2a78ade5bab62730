// The pet package reload controller: picking, repairing the selection, falling back, and reloads
// that overlap or outlive the window.
#include "ui/pet/package_reload_controller.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include "tests/ui/scene/scene_rig.h"

namespace tibbly::ui {
namespace {

InstalledPetPackage pkg(const std::string& id, bool builtIn = false) {
  InstalledPetPackage p;
  p.id = id;
  p.name = id;
  p.builtIn = builtIn;
  p.manifest = scene::testing::shippedManifest();
  p.manifest.id = id;
  p.revision = builtIn ? "bundled" : "abc";
  return p;
}

struct Game final : PetGame {
  std::string id;
  std::vector<std::string>* log;
  Game(std::string i, std::vector<std::string>* l) : id(std::move(i)), log(l) { log->push_back("create " + id); }
  ~Game() override { log->push_back("destroy " + id); }
};

// Operations whose answers the test hands out one by one.
struct Rig {
  std::deque<std::function<void()>> waiting;
  std::vector<InstalledPetPackage> list{pkg(kShippedPetId, true), pkg("tabby")};
  Expected<std::vector<InstalledPetPackage>> listAnswer = list;
  std::string selected = "tabby";
  std::vector<std::string> repairs, warnings, games;
  PetPackageReloadController controller{ops()};

  PetPackageReloadController::Operations ops() {
    PetPackageReloadController::Operations o;
    o.listPackages = [this](auto done) { waiting.push_back([this, done] { done(listAnswer); }); };
    o.getSelectedId = [this](auto done) { waiting.push_back([this, done] { done(selected); }); };
    o.repairSelectedId = [this](const std::string& id, auto done) {
      repairs.push_back(id);
      waiting.push_back([done] { done(true); });
    };
    o.prepare = [this](const InstalledPetPackage& p, auto done) {
      PreparedPetPackage prepared{p.manifest, p.id + "/atlas.png", p.id + "/atlas.json"};
      waiting.push_back([done, prepared] { done(prepared); });
    };
    o.loadFallback = [] { return PreparedPetPackage{scene::testing::shippedManifest(), "shipped/atlas.png", "shipped/atlas.json"}; };
    o.createGame = [this](const PreparedPetPackage& p) -> Expected<std::unique_ptr<PetGame>> {
      return std::unique_ptr<PetGame>(std::make_unique<Game>(p.atlasUrl, &games));
    };
    o.warn = [this](const std::string& w) { warnings.push_back(w); };
    return o;
  }
  void settle() {
    while (!waiting.empty()) {
      auto next = std::move(waiting.front());
      waiting.pop_front();
      next();
    }
  }
};

TEST(PickPetPackage, SelectedElseShippedElseFails) {
  const std::vector<InstalledPetPackage> list{pkg(kShippedPetId, true), pkg("tabby")};
  EXPECT_EQ(pickPetPackage(list, "tabby")->id, "tabby");
  EXPECT_EQ(pickPetPackage(list, "gone")->id, kShippedPetId);
  EXPECT_EQ(pickPetPackage({pkg("tabby")}, "gone").error(), "Bundled Zodir package is unavailable");
}

TEST(Reload, LoadsTheSelectedPackage) {
  Rig rig;
  rig.controller.reload();
  rig.settle();
  EXPECT_EQ(rig.games, (std::vector<std::string>{"create tabby/atlas.png"}));
  EXPECT_TRUE(rig.repairs.empty());
  EXPECT_TRUE(rig.warnings.empty());
}

TEST(Reload, AnUninstalledSelectionIsRepairedToTheShippedPet) {
  Rig rig;
  rig.selected = "gone";
  rig.controller.reload();
  rig.settle();
  EXPECT_EQ(rig.repairs, (std::vector<std::string>{kShippedPetId}));
  EXPECT_EQ(rig.games, (std::vector<std::string>{"create zizer-izuzari/atlas.png"}));
  EXPECT_TRUE(rig.warnings.empty());
}

TEST(Reload, FailuresFallBackToTheShippedPackageByUrl) {
  struct Case {
    const char* name;
    std::vector<InstalledPetPackage> list;
    bool listFails;
    std::string warning;
  } cases[] = {
      {"no shipped entry, unknown selection", {pkg("other")}, false,
       "[pet-package] selected role failed, using Zodir: Bundled Zodir package is unavailable"},
      {"the listing fails", {}, true, "[pet-package] selected role failed, using Zodir: unable to read pets"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.selected = "gone";
    rig.listAnswer = c.listFails ? Expected<std::vector<InstalledPetPackage>>(fail("unable to read pets"))
                                 : Expected<std::vector<InstalledPetPackage>>(c.list);
    Expected<bool> result = false;
    rig.controller.reload([&](Expected<bool> r) { result = r; });
    rig.settle();
    EXPECT_TRUE(result.ok() && *result) << c.name;
    EXPECT_EQ(rig.warnings, (std::vector<std::string>{c.warning})) << c.name;
    EXPECT_EQ(rig.repairs, (std::vector<std::string>{kShippedPetId})) << c.name;
    EXPECT_EQ(rig.games, (std::vector<std::string>{"create shipped/atlas.png"})) << c.name;
  }
}

TEST(Reload, OnlyTheNewestOfTwoOverlappingReloadsCreatesAGame) {
  Rig rig;
  rig.controller.reload();  // waits for the list
  rig.selected = kShippedPetId;
  rig.controller.reload();
  rig.settle();
  EXPECT_EQ(rig.games, (std::vector<std::string>{"create zizer-izuzari/atlas.png"}));
}

TEST(Reload, DisposedWhileWaitingCreatesNothing) {
  Rig rig;
  rig.controller.reload();
  rig.controller.dispose();
  rig.settle();
  EXPECT_TRUE(rig.games.empty());

  Rig running;
  running.controller.reload();
  running.settle();
  running.controller.dispose();
  EXPECT_EQ(running.games.back(), "destroy tabby/atlas.png");
  running.controller.reload();
  running.settle();
  EXPECT_EQ(running.games.size(), 2u);  // nothing after dispose
}

TEST(Reload, ASwitchDestroysTheOldGameBeforeCreatingTheNew) {
  Rig rig;
  rig.controller.reload();
  rig.settle();
  rig.selected = kShippedPetId;
  rig.controller.reload();
  rig.settle();
  EXPECT_EQ(rig.games, (std::vector<std::string>{"create tabby/atlas.png", "destroy tabby/atlas.png",
                                                 "create zizer-izuzari/atlas.png"}));
}

}  // namespace
}  // namespace tibbly::ui

namespace tibbly::ui {
namespace {

// A start after one that died while loading the selected package, and a game that reports later
// that its art cannot be loaded.
struct GuardedRig : Rig {
  std::optional<std::string> failed;
  std::vector<std::string> loading;
  PetPackageReloadController guarded{guardedOps()};

  PetPackageReloadController::Operations guardedOps() {
    auto o = ops();
    o.failedLastTime = [this](const std::string& id) { return failed == id; };
    o.loadingPackage = [this](const std::string& id) { loading.push_back(id.empty() ? "-" : id); };
    return o;
  }
};

TEST(LoadGuard, APackageThatDiedLoadingIsSkippedAndTheSelectionKept) {
  struct Case {
    const char* what;
    std::optional<std::string> failed;
    std::vector<std::string> games, repairs, loading;
    size_t warnings;
  };
  const Case cases[] = {
      {"nothing failed", std::nullopt, {"create tabby/atlas.png"}, {}, {"tabby"}, 0},
      {"the selected one failed", "tabby", {"create shipped/atlas.png"}, {}, {"-"}, 1},
      {"another one failed", "calico", {"create tabby/atlas.png"}, {}, {"tabby"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GuardedRig rig;
    rig.failed = c.failed;
    rig.guarded.reload();
    rig.settle();
    EXPECT_EQ(rig.games, c.games);
    EXPECT_EQ(rig.repairs, c.repairs) << "the user's selection stays as it was";
    EXPECT_EQ(rig.loading, c.loading);
    ASSERT_EQ(rig.warnings.size(), c.warnings);
    if (c.warnings) {
      EXPECT_NE(rig.warnings[0].find("tabby did not finish loading last time"), std::string::npos);
    }
  }
}

TEST(LoadGuard, AGameThatCannotLoadItsArtFallsBackOnce) {
  GuardedRig rig;
  rig.guarded.reload();
  rig.settle();
  PetGame* tabby = rig.guarded.game();
  ASSERT_NE(tabby, nullptr);
  rig.guarded.gameFailed(nullptr, "ignored");
  rig.guarded.gameFailed(tabby, "atlas needs 900 MiB to load");
  rig.settle();
  EXPECT_EQ(rig.games, (std::vector<std::string>{"create tabby/atlas.png", "destroy tabby/atlas.png",
                                                 "create shipped/atlas.png"}));
  EXPECT_EQ(rig.repairs, (std::vector<std::string>{kShippedPetId}));
  ASSERT_EQ(rig.warnings.size(), 1u);
  EXPECT_EQ(rig.warnings[0], "[pet-package] selected role failed, using Zodir: atlas needs 900 MiB to load");
  EXPECT_EQ(rig.loading, (std::vector<std::string>{"tabby", "-"}));
  // The fallback failing as well draws the code-drawn cat: nothing is replaced again.
  rig.guarded.gameFailed(rig.guarded.game(), "again");
  rig.settle();
  EXPECT_EQ(rig.games.size(), 3u);
  // After dispose nothing is created.
  rig.guarded.dispose();
  rig.guarded.gameFailed(tabby, "late");
  rig.settle();
  EXPECT_EQ(rig.games.size(), 4u);  // only the destruction of the fallback
}

}  // namespace
}  // namespace tibbly::ui
