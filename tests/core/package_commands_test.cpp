// The package commands through the bridge, with the dialog of the dummy platform.
#include "core/commands/package_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "shell/platform/dummy/dummy_platform.h"
#include "tests/support/manual_executor.h"
#include "tests/support/package_fixtures.h"

namespace tibbly::core {
namespace {

TEST(PackageExtension, OnlyTibblyInAnyCase) {
  struct Case {
    std::string path;
    bool ok;
  };
  const Case cases[] = {
      {"/home/u/cat.tibbly", true},   {"/home/u/CAT.TIBBLY", true},       {"/home/u/cat.TiBbLy", true},
      {"/home/u/a.b.tibbly", true},   {"/home/u/cat.zip", false},          {"/home/u/.tibbly", false},
      {"/home/u/tibbly", false},      {"/home/u/cat.tibbly.zip", false},   {"/home/u.tibbly/cat", false},
      {"/home/u/cat.", false},        {"", false},
  };
  for (const auto& c : cases) {
    auto r = validate_package_extension(c.path);
    EXPECT_EQ(r.ok(), c.ok) << c.path;
    if (!c.ok) {
      EXPECT_EQ(r.error(), "role package must use .tibbly extension: " + c.path);
    }
  }
}

TEST(OpenedFiles, ArgumentsNameFilesAsAbsolutePaths) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {{}, {}},
      {{"cat.tibbly"}, {"/home/u/cat.tibbly"}},
      {{"../x/./cat.tibbly", "/abs/dog.tibbly"}, {"/home/x/cat.tibbly", "/abs/dog.tibbly"}},
      {{"--verbose", "-x", "a b.tibbly"}, {"/home/u/a b.tibbly"}},
      {{"--", "-dash.tibbly", "--"}, {"/home/u/-dash.tibbly", "/home/u/--"}},
      {{"file:///tmp/Cat%20Two.tibbly"}, {"/tmp/Cat Two.tibbly"}},
      {{"FILE:///tmp/%E7%8C%AB.tibbly"}, {"/tmp/猫.tibbly"}},
      {{"file://otherhost/tmp/cat.tibbly", "https://example.invalid/cat.tibbly"}, {}},
      {{""}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(openedFilesFromArguments(c.args, "/home/u"), c.files) << testing::PrintToString(c.args);
  }
}

struct PackageCommands : ::testing::Test {
  test::TempDir dir;
  platform::dummy::DummyPlatform dummy;
  platform::Platform p = dummy.platform();
  test::ManualExecutor executor;
  bridge::Bridge bridge{executor};
  std::unique_ptr<packages::PetPackageStore> store;
  OpenedPackages opened;

  void SetUp() override {
    store = std::move(*packages::PetPackageStore::open(dir.path + "/appdata"));
    registerPackageCommands(bridge, p, *store, opened);
  }
  Expected<Json> call(const std::string& name, const Json& args = Json::object()) {
    return test::invokeAndAnswer(bridge, executor, name, args);
  }
};

// Opened files are described first (from the archive's pet.json), then imported or dismissed by
// their ticket, in the order they came, with the dialog's checks and texts; a file that is not a
// package is dropped with its error; nothing waiting answers null.
TEST_F(PackageCommands, OpenedFilesAreDescribedThenImportedOrDismissedInOrder) {
  EXPECT_TRUE(call("inspect_opened_pet_package")->is_null());
  const std::string good = dir.path + "/cat.tibbly", zip = dir.path + "/cat.zip", broken = dir.path + "/broken.tibbly";
  const std::string again = dir.path + "/cat-again.tibbly", other = dir.path + "/other.tibbly";
  auto manifest = test::validManifest("cat-2", "Cat <b>Two</b>");
  manifest["author"] = "Someone & Co";
  test::writeFile(good, test::zipBytes(test::packageZip(manifest, test::validAtlas())));
  test::writeFile(zip, test::zipBytes(test::packageZip(test::validManifest(), test::validAtlas())));
  test::writeFile(again, test::zipBytes(test::packageZip(test::validManifest("cat-2", "Cat Again"), test::validAtlas())));
  test::writeFile(other, test::zipBytes(test::packageZip(test::validManifest("cat-3", "Cat Three"), test::validAtlas())));
  test::writeFile(broken, "not a zip");
  opened.push({zip, good});
  opened.push({broken, again, other});

  EXPECT_EQ(call("inspect_opened_pet_package").error(), "role package must use .tibbly extension: " + zip);
  auto next = call("inspect_opened_pet_package");
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ((*next)["id"], "cat-2");
  EXPECT_EQ((*next)["name"], "Cat <b>Two</b>");
  EXPECT_EQ((*next)["author"], "Someone & Co");
  EXPECT_EQ((*next)["license"], "CC0-1.0");
  EXPECT_TRUE((*next)["installedName"].is_null());
  EXPECT_EQ(call("list_pet_packages")->size(), 1u) << "looking installs nothing";
  EXPECT_EQ(call("inspect_opened_pet_package")->at("ticket"), (*next)["ticket"]) << "still the same file";
  EXPECT_EQ(call("import_opened_pet_package", {{"ticket", (*next)["ticket"].get<uint32_t>() + 1}}).error(),
            "the opened role package is no longer waiting") << "only the file that was described";
  auto installed = call("import_opened_pet_package", {{"ticket", (*next)["ticket"]}});
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ((*installed)["name"], "Cat <b>Two</b>");

  EXPECT_FALSE(call("inspect_opened_pet_package").ok()) << "broken";
  next = call("inspect_opened_pet_package");
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ((*next)["installedName"], "Cat <b>Two</b>") << "it replaces the installed one";
  EXPECT_TRUE(call("dismiss_opened_pet_package", {{"ticket", (*next)["ticket"]}})->is_null());
  next = call("inspect_opened_pet_package");
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ((*next)["id"], "cat-3");
  EXPECT_TRUE(call("dismiss_opened_pet_package", {{"ticket", (*next)["ticket"]}})->is_null());
  EXPECT_TRUE(call("inspect_opened_pet_package")->is_null());

  auto list = call("list_pet_packages");
  ASSERT_EQ(list->size(), 2u) << "the dismissed files changed nothing";
  EXPECT_EQ((*list)[1]["name"], "Cat <b>Two</b>");
  EXPECT_TRUE(dummy.dialogs.asked.empty()) << "no dialog for an opened file";
  EXPECT_TRUE(std::filesystem::is_empty(store->stagingDir())) << "nothing left from looking";
}

TEST_F(PackageCommands, ImportCancelWrongFileAndSuccess) {
  auto cancelled = call("import_pet_package");
  ASSERT_TRUE(cancelled.ok());
  EXPECT_TRUE(cancelled->is_null());
  ASSERT_EQ(dummy.dialogs.asked.size(), 1u);
  EXPECT_EQ(dummy.dialogs.asked[0].first, "Tibbly Character");
  EXPECT_EQ(dummy.dialogs.asked[0].second, std::vector<std::string>{"tibbly"});

  dummy.dialogs.answer = "https://example.invalid/cat.tibbly";
  EXPECT_EQ(call("import_pet_package").error(), "selected role package is not a local file");

  const std::string zipPath = dir.path + "/cat.zip";
  test::writeFile(zipPath, test::zipBytes(test::packageZip(test::validManifest(), test::validAtlas())));
  dummy.dialogs.answer = "file://" + zipPath;
  EXPECT_EQ(call("import_pet_package").error(), "role package must use .tibbly extension: " + zipPath);

  const std::string path = dir.path + "/Cat Two.TIBBLY";
  test::writeFile(path, test::zipBytes(test::packageZip(test::validManifest(), test::validAtlas())));
  dummy.dialogs.answer = "file://" + dir.path + "/Cat%20Two.TIBBLY";
  auto installed = call("import_pet_package");
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ((*installed)["id"], "cat-2");
  EXPECT_EQ((*installed)["builtIn"], false);

  auto list = call("list_pet_packages");
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0]["id"], "zizer-izuzari");
  EXPECT_EQ((*list)[1], *installed);

  EXPECT_EQ(call("delete_pet_package", {{"id", "zizer-izuzari"}}).error(), "built-in role cannot be deleted: zizer-izuzari");
  EXPECT_TRUE(call("delete_pet_package", {{"id", "cat-2"}})->is_null());
  EXPECT_EQ(call("list_pet_packages")->size(), 1u);
  EXPECT_FALSE(call("delete_pet_package", {{"id", 5}}).ok()) << "the id must be text";
}

}  // namespace
}  // namespace tibbly::core
