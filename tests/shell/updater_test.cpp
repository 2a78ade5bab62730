// The self-updater against a local HTTPS server (127.0.0.1, its own test CA; never the network),
// with releases signed by the real minisign tool. Every failure leaves the program untouched.
#include "shell/updater/updater.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "core/commands/update_commands.h"
#include "shell/bridge/qt_executor.h"
#include "shell/updater/channel.h"
#include "shell/updater/install.h"
#include "shell/updater/install_tree.h"
#include "shell/updater/minisign.h"
#include "shell/updater/relaunch.h"
#include "tests/support/qt_wait.h"
#include "ui/settings/update_section.h"
#include "tests/support/package_fixtures.h"

namespace tibbly::updater {
namespace {

namespace fs = std::filesystem;
using test::writeFile;
using test::readFile;

std::string run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.closeWriteChannel();
  EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
  EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
  return p.readAllStandardOutput().toStdString();
}

std::string b64(const std::string& s) { return QByteArray::fromStdString(s).toBase64().toStdString(); }

std::string sha256(const std::string& s) {
  return QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Sha256).toHex().toStdString();
}

test::ZipEntry entry(const std::string& name, const std::string& data, uint32_t mode = 0100644) {
  test::ZipEntry e;
  e.name = name;
  e.data = data;
  e.unixMode = mode;
  return e;
}

// A release tree as scripts/release lays it out: the program, a data file and the manifest
// listing both, all below one top-level folder.
struct Tree {
  std::string version = "0.2.0";
  std::string platform = currentPlatform();
  std::string program = "#!/bin/sh\necho new\n";
  uint32_t programMode = 0100755;
  std::string notes = "new notes";
  std::string top = "tibbly";
  std::vector<test::ZipEntry> extra;  // added to the archive, not to the manifest
  std::map<std::string, std::string> hashOverride;

  test::ZipSpec zip() const {
    Json files = Json::object();
    files["bin/tibbly"] = sha256(program);
    files["share/notes.txt"] = sha256(notes);
    for (const auto& [path, hash] : hashOverride) files[path] = hash;
    const Json manifest{{"version", version}, {"platform", platform}, {"files", files}};
    test::ZipSpec z;
    z.entries = {entry(top + "/", "", 040755), entry(top + "/bin/tibbly", program, programMode),
                 entry(top + "/share/notes.txt", notes), entry(top + "/tibbly-install.json", manifest.dump())};
    for (const auto& e : extra) z.entries.push_back(e);
    return z;
  }
};

std::string trustedComment(const std::string& version) { return "tibbly " + version + " " + currentPlatform(); }

// One server, two key pairs and the archives for the whole suite.
class Updates : public ::testing::Test {
 protected:
  static inline test::TempDir* dir = nullptr;
  static inline QProcess* server = nullptr;
  static inline std::string base;
  static inline std::string publicKey;  // base64 of the public-key file

  static std::string path(const std::string& name) { return dir->path + "/" + name; }

  static void SetUpTestSuite() {
    dir = new test::TempDir;
    for (const char* who : {"release", "other"}) {
      run("minisign", {"-G", "-W", "-f", "-p", QString::fromStdString(path(std::string(who) + ".pub")), "-s",
                       QString::fromStdString(path(std::string(who) + ".key"))});
    }
    publicKey = b64(readFile(path("release.pub")));
    writeFile(path("routes.json"), "{}");
    server = new QProcess;
    server->start("python3", {QString(TIBBLY_TEST_SOURCE_DIR) + "/shell/updater_server.py", QString::fromStdString(dir->path)});
    while (!server->canReadLine()) {
      ASSERT_TRUE(server->waitForReadyRead(30000)) << server->readAllStandardError().toStdString();
    }
    const std::string line = server->readLine().toStdString();
    ASSERT_EQ(line.rfind("PORT ", 0), 0u) << line;
    base = "https://127.0.0.1:" + line.substr(5, line.find('\n') - 5);

    // The new program: one top-level folder, an executable, a data file and the manifest.
    // Padded with a comment to a multiple of four bytes, for the four equal pieces below.
    test::ZipSpec good = Tree{}.zip();
    good.comment = std::string((4 - test::zipBytes(good).size() % 4) % 4, ' ');
    writeFile(path("good.zip"), test::zipBytes(good));
    sign("good.zip", "release", "good.zip.minisig");
    sign("good.zip", "release", "legacy.minisig", /*legacy=*/true);
    sign("good.zip", "other", "other.minisig");
    std::string tampered = readFile(path("good.zip"));
    tampered[tampered.size() / 2] ^= 0x01;
    writeFile(path("tampered.zip"), tampered);
    std::string comment = readFile(path("good.zip.minisig"));
    comment.replace(comment.find("\ntrusted comment: ") + 18, 6, "XXXXXX");
    writeFile(path("comment.minisig"), comment);
  }

  static void TearDownTestSuite() {
    server->kill();
    server->waitForFinished();
    delete server;
    delete dir;
  }

  static void sign(const std::string& file, const std::string& who, const std::string& sig, bool legacy = false,
                   const std::string& comment = trustedComment("0.2.0")) {
    QStringList args{"-S", "-s", QString::fromStdString(path(who + ".key")), "-m", QString::fromStdString(path(file)),
                     "-x", QString::fromStdString(path(sig)), "-t", QString::fromStdString(comment)};
    if (legacy) args << "-l";
    run("minisign", args);
  }

  static void routes(const Json& r) { writeFile(path("routes.json"), r.dump()); }

  // A release description naming `archive` on this platform with the signature in `sig`.
  static Json description(const std::string& version, const std::string& sig, const std::string& archive = "/good.zip") {
    return Json{{"version", version},
                {"notes", "Faster naps."},
                {"pub_date", "2026-12-01T10:00:00Z"},
                {"platforms", {{currentPlatform(), {{"url", base + archive}, {"signature", b64(readFile(path(sig)))}}}}}};
  }

  // A self-contained folder of the running version, with its manifest.
  void SetUp() override {
    program = path("installed/tibbly");
    fs::remove_all(path("installed"));
    fs::create_directories(program + "/bin");
    writeFile(program + "/bin/tibbly", "old program");
    writeFile(program + "/tibbly-install.json",
              Json{{"version", "0.1.1"}, {"platform", currentPlatform()},
                   {"files", {{"bin/tibbly", sha256("old program")}}}}.dump());
  }

  Updater updater() {
    UpdaterConfig c;
    c.endpoint = base + "/releases/latest.json";
    c.publicKeyBase64 = publicKey;
    c.currentVersion = "0.1.1";
    c.installKind = InstallKind::SelfContained;
    c.installFolder = program;
    c.extraCaFile = path("ca.pem");
    c.timeoutMs = 20000;
    return Updater(c);
  }

  // The installed folder is exactly the old program, with nothing left beside it.
  void expectUntouched() {
    EXPECT_EQ(readFile(program + "/bin/tibbly"), "old program");
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(path("installed"))) beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"tibbly"});
  }

  std::string program;
};

TEST_F(Updates, CheckJudgesTheReleaseDescription) {
  struct Case {
    const char* name;
    Json route;
    std::string body;  // written as latest.json
    std::string expect;  // "none", "offer <version> <notes>" or "error[ <part of the error>]"
  };
  const std::vector<Case> cases = {
      {"same version", {{"status", 200}, {"file", "latest.json"}}, description("0.1.1", "good.zip.minisig").dump(), "none"},
      {"newer, with notes", {{"status", 200}, {"file", "latest.json"}}, description("v0.2.0", "good.zip.minisig").dump(),
       "offer v0.2.0 Faster naps."},
      {"downgrade", {{"status", 200}, {"file", "latest.json"}}, description("0.1.0", "good.zip.minisig").dump(), "none"},
      {"no content", {{"status", 204}}, "", "none"},
      {"not found", {{"status", 404}}, "", "error HTTP status 404"},
      {"a choice of places rather than the description", {{"status", 300}, {"file", "latest.json"}},
       description("0.2.0", "good.zip.minisig").dump(), "error HTTP status 300"},
      {"another 2xx status", {{"status", 203}, {"file", "latest.json"}}, description("0.2.0", "good.zip.minisig").dump(),
       "offer 0.2.0 Faster naps."},
      {"server error", {{"status", 500}, {"file", "latest.json"}}, "{}", "error"},
      {"malformed JSON", {{"status", 200}, {"file", "latest.json"}}, "{\"version\": \"0.2.0\",", "error"},
      {"no entry for this platform", {{"status", 200}, {"file", "latest.json"}},
       Json{{"version", "0.2.0"}, {"platforms", {{"darwin-aarch64", {{"url", "https://x/y"}, {"signature", "eA=="}}}}}}.dump(),
       "error"},
      {"top-level url and signature", {{"status", 200}, {"file", "latest.json"}},
       Json{{"version", "0.3.0"}, {"url", base + "/good.zip"}, {"signature", b64(readFile(path("good.zip.minisig")))}}.dump(),
       "offer 0.3.0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path("latest.json"), c.body);
    Json r = c.route;
    routes(Json{{"/releases/latest.json", r}});
    auto result = updater().check();
    if (c.expect.starts_with("error")) {
      ASSERT_FALSE(result.ok());
      EXPECT_NE(result.error().find(c.expect.substr(std::min<size_t>(c.expect.size(), 6))), std::string::npos)
          << result.error();
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error();
    if (c.expect == "none") {
      EXPECT_FALSE(result->has_value());
    } else {
      ASSERT_TRUE(result->has_value());
      EXPECT_EQ("offer " + (*result)->version + " " + (*result)->notes.value_or(""), c.expect);
    }
  }
}

TEST_F(Updates, InstallReplacesTheProgramOnlyWhenTheSignatureHolds) {
  struct Case {
    const char* name;
    std::string sig;
    std::string archive;
    bool ok;
  };
  const Case cases[] = {
      {"signed", "good.zip.minisig", "/good.zip", true},
      {"signed in the legacy format", "legacy.minisig", "/good.zip", true},
      {"signed with another key", "other.minisig", "/good.zip", false},
      {"tampered archive", "good.zip.minisig", "/tampered.zip", false},
      {"tampered trusted comment", "comment.minisig", "/good.zip", false},
      {"archive not found", "good.zip.minisig", "/missing.zip", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    routes(Json{{"/good.zip", {{"file", "good.zip"}}}, {"/tampered.zip", {{"file", "tampered.zip"}}}});
    auto release = parseRelease(description("0.2.0", c.sig, c.archive).dump());
    ASSERT_TRUE(release.ok()) << release.error();
    auto r = updater().downloadAndInstall(*release, [](const ProgressEvent&) {});
    EXPECT_EQ(r.ok(), c.ok) << (r.ok() ? "" : r.error());
    if (!c.ok) {
      expectUntouched();
      continue;
    }
    EXPECT_EQ(readFile(program + "/bin/tibbly"), "#!/bin/sh\necho new\n");
    EXPECT_EQ(readFile(program + "/share/notes.txt"), "new notes");
    EXPECT_TRUE((fs::status(program + "/bin/tibbly").permissions() & fs::perms::owner_exec) != fs::perms::none);
    // The old tree waits beside it until the new version has shown its pet.
    EXPECT_EQ(readFile(program + ".previous/bin/tibbly"), "old program");
    EXPECT_EQ(std::distance(fs::directory_iterator(path("installed")), fs::directory_iterator()), 2);
    ASSERT_TRUE(confirmUpdate(program).ok());
    EXPECT_EQ(std::distance(fs::directory_iterator(path("installed")), fs::directory_iterator()), 1)
        << "the old copy is gone once the new one has started";
  }
}

TEST_F(Updates, ProgressEventsFollowTheDownload) {
  const std::string size = std::to_string(fs::file_size(path("good.zip")));
  struct Case {
    const char* name;
    std::string mode;
  };
  for (const Case& c : {Case{"server without a size", "nolength"}, Case{"four equal pieces", "pieces"}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    routes(Json{{"/good.zip", {{"file", "good.zip"}, {"mode", c.mode}}}});
    auto release = parseRelease(description("0.2.0", "good.zip.minisig").dump());
    std::vector<std::string> events;
    auto r = updater().downloadAndInstall(*release, [&](const ProgressEvent& e) {
      switch (e.kind) {
        case ProgressEvent::Kind::Started:
          events.push_back("Started " + (e.contentLength ? std::to_string(*e.contentLength) : std::string("-")));
          break;
        case ProgressEvent::Kind::Progress:
          events.push_back("Progress " + std::to_string(e.chunkLength));
          if (c.mode == "pieces") server->write("next\n");  // let the server send the next piece
          break;
        case ProgressEvent::Kind::Finished: events.push_back("Finished"); break;
      }
    });
    ASSERT_TRUE(r.ok()) << r.error();
    if (c.mode == "pieces") {
      const std::string quarter = std::to_string(std::stoull(size) / 4);
      ASSERT_EQ(std::stoull(size) % 4, 0u) << "the fixture archive must split into four equal pieces";
      EXPECT_EQ(events, (std::vector<std::string>{"Started " + size, "Progress " + quarter, "Progress " + quarter,
                                                  "Progress " + quarter, "Progress " + quarter, "Finished"}));
    } else {
      ASSERT_GE(events.size(), 3u);
      EXPECT_EQ(events.front(), "Started -");
      EXPECT_EQ(events.back(), "Finished");
    }
  }
}

// The whole path: the update section, the bridge, the core's commands and the updater.
TEST_F(Updates, TheUpdateSectionDrivesTheCoresUpdater) {
  struct Case {
    const char* name;
    std::string archive;
    ui::UpdateSection::Kind end;
  };
  for (const Case& c : {Case{"signed", "/good.zip", ui::UpdateSection::Kind::Done},
                        Case{"tampered", "/tampered.zip", ui::UpdateSection::Kind::Error}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    writeFile(path("latest.json"), description("0.2.0", "good.zip.minisig", c.archive).dump());
    routes(Json{{"/releases/latest.json", {{"file", "latest.json"}}},
                {"/good.zip", {{"file", "good.zip"}}},
                {"/tampered.zip", {{"file", "tampered.zip"}}}});
    bridge::QtExecutor executor;
    bridge::Bridge bridge(executor);
    core::registerUpdateCommands(bridge, updater().config());
    bridge::PageContext context;
    context.bridge = &bridge;
    ui::UpdateSection section(context, ui::bridgeUpdater(context));
    section.check();
    ASSERT_TRUE(test::processEventsUntil([&] { return section.kind() != ui::UpdateSection::Kind::Checking; }, 20000));
    ASSERT_EQ(section.kind(), ui::UpdateSection::Kind::Available) << section.errorText();
    section.install();
    ASSERT_TRUE(test::processEventsUntil([&] { return section.kind() == c.end; }, 20000)) << section.errorText();
    if (c.end == ui::UpdateSection::Kind::Done) {
      EXPECT_EQ(section.percent(), 100);
      EXPECT_EQ(readFile(program + "/bin/tibbly"), "#!/bin/sh\necho new\n");
    } else {
      expectUntouched();
    }
  }
}

// Every way an update is refused; each leaves the installed program whole with nothing beside it.
TEST_F(Updates, EveryRefusalLeavesTheProgramWhole) {
  struct Case {
    const char* name;
    Tree tree;                       // the archive's contents
    std::string comment = trustedComment("0.2.0");
    std::string scheme = "https";    // of the archive's URL
    uint64_t cap = 512ull << 20;     // the archive size limit
    int status = 200;                // of the archive's answer
    InstallKind kind = InstallKind::SelfContained;
    std::string expect;              // a part of the error
  };
  auto tree = [](auto change) {
    Tree t;
    change(t);
    return t;
  };
  const std::vector<Case> cases = {
      {.name = "a name with ..", .tree = tree([](Tree& t) { t.extra = {entry("tibbly/../evil", "x")}; }), .expect = "outside its folder"},
      {.name = "an absolute name", .tree = tree([](Tree& t) { t.extra = {entry("/tibbly/evil", "x")}; }), .expect = "outside its folder"},
      {.name = "a link leading out", .tree = tree([](Tree& t) { t.extra = {entry("tibbly/lib/passwd", "../../../etc/passwd", 0120777)}; }),
       .expect = "link leads outside"},
      {.name = "a link, even one inside the folder",
       .tree = tree([](Tree& t) { t.extra = {entry("tibbly/lib/libz.so", "libz.so.1", 0120777)}; }),
       .expect = "does not list: lib/libz.so"},
      {.name = "two top-level folders", .tree = tree([](Tree& t) { t.extra = {entry("other/file", "x")}; }), .expect = "one top-level folder"},
      {.name = "packed one level too deep", .tree = tree([](Tree& t) { t.top = "release/tibbly"; }), .expect = "install manifest"},
      {.name = "larger than the limit", .tree = Tree{}, .cap = 100, .expect = "larger than 100 bytes"},
      {.name = "an http URL", .tree = Tree{}, .scheme = "http", .expect = "not an HTTPS URL"},
      {.name = "an answer that is not 2xx", .tree = Tree{}, .status = 300, .expect = "HTTP status 300"},
      {.name = "the manifest names another version", .tree = tree([](Tree& t) { t.version = "0.1.9"; }), .expect = "version 0.1.9"},
      {.name = "the manifest names another platform", .tree = tree([](Tree& t) { t.platform = "linux-sparc64"; }),
       .expect = "for linux-sparc64"},
      {.name = "a file whose hash differs", .tree = tree([](Tree& t) { t.hashOverride["share/notes.txt"] = sha256("old notes"); }),
       .expect = "does not match its manifest: share/notes.txt"},
      {.name = "a file the manifest does not list", .tree = tree([](Tree& t) { t.extra = {entry("tibbly/lib/extra.so", "x")}; }),
       .expect = "does not list: lib/extra.so"},
      {.name = "a program that is not executable", .tree = tree([](Tree& t) { t.programMode = 0100644; }), .expect = "not executable"},
      {.name = "signed for another version", .tree = Tree{}, .comment = trustedComment("0.1.5"), .expect = "not for version 0.2.0"},
      {.name = "signed for another platform", .tree = Tree{}, .comment = "tibbly 0.2.0 linux-sparc64", .expect = "not for version 0.2.0"},
      {.name = "a copy the system updates", .tree = Tree{}, .kind = InstallKind::SystemManaged, .expect = "does not update itself"},
      {.name = "a copy that is no release folder", .tree = Tree{}, .kind = InstallKind::Unsupported, .expect = "does not update itself"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const std::string archive = "refused" + std::to_string(++n) + ".zip";
    writeFile(path(archive), test::zipBytes(c.tree.zip()));
    sign(archive, "release", archive + ".minisig", false, c.comment);
    routes(Json{{"/" + archive, {{"file", archive}, {"status", c.status}}}});
    Json d = description("0.2.0", archive + ".minisig", "/" + archive);
    if (c.scheme != "https") {
      std::string url = d["platforms"][currentPlatform()]["url"];
      d["platforms"][currentPlatform()]["url"] = "http" + url.substr(5);
    }
    auto release = parseRelease(d.dump());
    ASSERT_TRUE(release.ok()) << release.error();
    UpdaterConfig config = updater().config();
    config.maxArchiveBytes = c.cap;
    config.installKind = c.kind;
    config.installReason = "installed below a system prefix";
    int events = 0;
    auto r = Updater(config).downloadAndInstall(*release, [&](const ProgressEvent&) { ++events; });
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find(c.expect), std::string::npos) << r.error();
    if (c.status != 200) {
      EXPECT_EQ(events, 0) << "the body of an answer that is not the archive shows no download";
    }
    expectUntouched();
  }
}

// A legacy signature covers the file itself, read whole: only small files are accepted that way.
TEST_F(Updates, LegacySignaturesOnlyForSmallFiles) {
  writeFile(path("big.bin"), std::string(kMaxLegacySignedBytes + 1, 'x'));
  sign("big.bin", "release", "big.legacy.minisig", /*legacy=*/true);
  sign("big.bin", "release", "big.minisig");
  auto key = parsePublicKeyBase64(publicKey);
  ASSERT_TRUE(key.ok());
  auto legacy = parseSignature(readFile(path("big.legacy.minisig")));
  auto prehashed = parseSignature(readFile(path("big.minisig")));
  ASSERT_TRUE(legacy.ok() && prehashed.ok());
  auto r = verifyFile(path("big.bin"), *legacy, *key);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("legacy signatures are accepted only for files up to"), std::string::npos) << r.error();
  EXPECT_TRUE(verifyFile(path("big.bin"), *prehashed, *key).ok());

  writeFile(path("limit.bin"), std::string(kMaxLegacySignedBytes, 'x'));
  sign("limit.bin", "release", "limit.legacy.minisig", /*legacy=*/true);
  auto atLimit = parseSignature(readFile(path("limit.legacy.minisig")));
  ASSERT_TRUE(atLimit.ok());
  auto ok = verifyFile(path("limit.bin"), *atLimit, *key);
  EXPECT_TRUE(ok.ok()) << ok.error();
}

TEST_F(Updates, SetuidAndWriteBitsOfOthersAreDropped) {
  Tree t;
  t.programMode = 0104777;
  writeFile(path("setuid.zip"), test::zipBytes(t.zip()));
  ASSERT_TRUE(installArchive(path("setuid.zip"), program, {"0.2.0", currentPlatform()}).ok());
  struct stat st {};
  ASSERT_EQ(::stat((program + "/bin/tibbly").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(Updates, AFailedSwapLeavesTheOldTreeWhole) {
  writeFile(path("swap.zip"), test::zipBytes(Tree{}.zip()));
  auto r = installArchive(path("swap.zip"), program, {"0.2.0", currentPlatform()},
                          [](const std::string&, const std::string&) -> Expected<void> { return fail("no space left"); });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no space left");
  expectUntouched();
}

// Where the file system cannot exchange two folders in one step, three renames do it, and a
// failure half-way puts the installed folder back.
TEST_F(Updates, WithoutAnAtomicExchangeThreeRenamesSwapTheFolders) {
  const std::string staging = path("installed/.tibbly.update-a1B2c3");
  fs::create_directories(staging + "/bin");
  writeFile(staging + "/bin/tibbly", "new program");
  ASSERT_TRUE(exchangeByRenames(staging, program).ok());
  EXPECT_EQ(readFile(program + "/bin/tibbly"), "new program");
  EXPECT_EQ(readFile(staging + "/bin/tibbly"), "old program");
  EXPECT_EQ(std::distance(fs::directory_iterator(path("installed")), fs::directory_iterator()), 2) << "nothing else beside";

  SetUp();
  auto missingNew = exchangeByRenames(staging, program);
  ASSERT_FALSE(missingNew.ok());
  EXPECT_EQ(missingNew.error(), "unable to replace the program: No such file or directory");
  expectUntouched();
  auto missingOld = exchangeByRenames(program, path("installed/nothing"));
  ASSERT_FALSE(missingOld.ok());
  expectUntouched();
}

// Archives packed by other tools than scripts/release install when what they hold is right.
TEST_F(Updates, ArchivesPackedByOtherToolsInstall) {
  struct Case {
    const char* name;
    Tree tree;
  };
  Tree typeless;
  typeless.programMode = 0755;  // permissions without the regular-file type
  Tree large;
  for (int i = 0; large.notes.size() < 3 * 65536 + 5; ++i) large.notes += "line " + std::to_string(i) + "\n";
  for (const Case& c : {Case{"modes without a file type", typeless}, Case{"a file larger than one read", large}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    writeFile(path("other.zip"), test::zipBytes(c.tree.zip()));
    auto r = installArchive(path("other.zip"), program, {"0.2.0", currentPlatform()});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(readFile(program + "/bin/tibbly"), c.tree.program);
    EXPECT_EQ(readFile(program + "/share/notes.txt"), c.tree.notes);
    EXPECT_TRUE((fs::status(program + "/bin/tibbly").permissions() & fs::perms::owner_exec) != fs::perms::none);
  }
}

// The archive size limit allows an archive of exactly that size, whether the server announces
// the size or not.
TEST_F(Updates, AnArchiveOfExactlyTheLimitIsInstalled) {
  const uint64_t size = fs::file_size(path("good.zip"));
  for (const char* mode : {"normal", "nolength"}) {
    for (const uint64_t cap : {size - 1, size}) {
      SCOPED_TRACE(std::string(mode) + ", limit " + std::to_string(cap));
      SetUp();
      routes(Json{{"/good.zip", {{"file", "good.zip"}, {"mode", mode}}}});
      auto release = parseRelease(description("0.2.0", "good.zip.minisig").dump());
      ASSERT_TRUE(release.ok()) << release.error();
      UpdaterConfig config = updater().config();
      config.maxArchiveBytes = cap;
      auto r = Updater(config).downloadAndInstall(*release, [](const ProgressEvent&) {});
      if (cap < size) {
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find("larger than " + std::to_string(cap) + " bytes"), std::string::npos) << r.error();
        expectUntouched();
      } else {
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(readFile(program + "/bin/tibbly"), "#!/bin/sh\necho new\n");
      }
    }
  }
}

TEST_F(Updates, ANewVersionThatNeverShowedItsPetIsRolledBack) {
  writeFile(path("roll.zip"), test::zipBytes(Tree{}.zip()));
  ASSERT_TRUE(installArchive(path("roll.zip"), program, {"0.2.0", currentPlatform()}).ok());
  ASSERT_EQ(readFile(program + "/bin/tibbly"), "#!/bin/sh\necho new\n");
  ASSERT_TRUE(rollBack(program).ok());
  expectUntouched();
  EXPECT_FALSE(rollBack(program).ok()) << "nothing left to go back to";
}

TEST_F(Updates, LeftoversOfAKilledUpdateAreRemovedAndNothingElse) {
  const std::vector<std::string> leftovers = {".tibbly.download-a1B2c3", ".tibbly.update-Zz9x8Y", ".tibbly.old-000000"};
  const std::vector<std::string> kept = {"tibbly", ".tibbly.update-keep", "tibbly.previous", ".other.update-a1B2c3", "notes"};
  for (const auto& name : leftovers) fs::create_directories(path("installed/" + name + "/bin"));
  for (const auto& name : kept) fs::create_directories(path("installed/" + name));
  removeLeftovers(program);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(path("installed"))) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

std::string replaced(std::string text, const std::map<std::string, std::string>& names) {
  for (const auto& [name, value] : names) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
      text.replace(at, name.size(), value);
    }
  }
  return text;
}

// After an update the old process starts the new program and waits until it has shown its pet,
// which the new program tells by removing the previous tree. Otherwise the new program is asked
// to end (then made to), the previous tree goes back in place and starts again.
TEST(Relaunch, TheNewVersionStaysOnlyOnceItHasShownItsPet) {
  const std::string started = "the new version started";
  const std::string wentBack = "the new version did not start: went back to the previous one";
  struct Case {
    const char* name;
    std::string program;  // the new bin/tibbly; PREVIOUS, PID and ENDED stand for paths
    std::chrono::milliseconds patience{30000};
    std::string outcome;
    bool stillRuns = false;     // the new program runs on afterwards
    bool endedCleanly = false;  // it was asked to end and had the time to
    uint32_t mode = 0755;
    bool previousIsAFile = false;
  };
  const Case cases[] = {
      {.name = "it shows its pet", .program = "echo $$ > PID\nrm -rf PREVIOUS\nexec sleep 60\n", .outcome = started,
       .stillRuns = true},
      {.name = "it ends first", .program = "echo $$ > PID\nexit 3\n", .outcome = wentBack},
      {.name = "it cannot be started", .program = "exit 0\n", .outcome = wentBack, .mode = 0644},
      {.name = "it never gets that far",
       .program = "echo $$ > PID\ntrap 'echo ended > ENDED; exit 0' TERM\nwhile :; do sleep 0.1; done\n",
       .patience = std::chrono::milliseconds(1000), .outcome = wentBack, .endedCleanly = true},
      {.name = "it ignores the request to end", .program = "echo $$ > PID\ntrap '' TERM\nwhile :; do sleep 0.1; done\n",
       .patience = std::chrono::milliseconds(1000), .outcome = wentBack},
      {.name = "there is nothing to go back to", .program = "exit 3\n",
       .outcome = "the new version did not start, and going back failed: no previous version to go back to",
       .previousIsAFile = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string target = dir.path + "/apps/tibbly", previous = target + ".previous";
    const std::map<std::string, std::string> names = {
        {"PREVIOUS", previous}, {"PID", dir.path + "/new.pid"}, {"ENDED", dir.path + "/ended"}, {"OLD", dir.path + "/old"}};
    fs::create_directories(target + "/bin");
    writeFile(target + "/bin/tibbly", "#!/bin/sh\n" + replaced(c.program, names));
    fs::permissions(target + "/bin/tibbly", static_cast<fs::perms>(c.mode));
    const std::string oldProgram = replaced("#!/bin/sh\necho started > OLD\n", names);
    if (c.previousIsAFile) {
      writeFile(previous, "not a program folder");
    } else {
      fs::create_directories(previous + "/bin");
      writeFile(previous + "/bin/tibbly", oldProgram);
      fs::permissions(previous + "/bin/tibbly", static_cast<fs::perms>(0755));
    }

    EXPECT_EQ(relaunchAfterUpdate(target, c.patience), c.outcome);
    const bool back = c.outcome == wentBack;
    EXPECT_EQ(readFile(target + "/bin/tibbly"), back ? oldProgram : "#!/bin/sh\n" + replaced(c.program, names));
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(dir.path + "/apps")) beside.push_back(e.path().filename().string());
    std::sort(beside.begin(), beside.end());
    const std::vector<std::string> expected =
        c.previousIsAFile ? std::vector<std::string>{"tibbly", "tibbly.previous"} : std::vector<std::string>{"tibbly"};
    EXPECT_EQ(beside, expected);
    if (back) {
      EXPECT_TRUE(test::processEventsUntil([&] { return fs::exists(dir.path + "/old"); }, 20000))
          << "the previous version was not started again";
    } else {
      EXPECT_FALSE(fs::exists(dir.path + "/old"));
    }
    EXPECT_EQ(fs::exists(dir.path + "/ended"), c.endedCleanly);
    if (c.mode & 0100 && c.program.find("PID") != std::string::npos) test::processEventsUntil([&] { return fs::exists(dir.path + "/new.pid"); }, 10000);
    if (fs::exists(dir.path + "/new.pid")) {
      const pid_t pid = std::stoi(readFile(dir.path + "/new.pid"));
      ASSERT_GT(pid, 0);
      const bool runs = ::kill(pid, 0) == 0;
      EXPECT_EQ(runs, c.stillRuns);
      if (runs) {  // nothing of this case outlives it, whatever went wrong
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    } else {
      EXPECT_EQ(c.program.find("PID"), std::string::npos) << "the new program did not run";
    }
  }
}

TEST(InstallKinds, HowTheProgramWasInstalled) {
  test::TempDir dir;
  fs::create_directories(dir.path + "/Tibbly/bin");
  writeFile(dir.path + "/Tibbly/tibbly-install.json",
            Json{{"version", "0.1.1"}, {"platform", currentPlatform()}, {"files", Json::object()}}.dump());
  fs::create_directories(dir.path + "/Broken/bin");
  writeFile(dir.path + "/Broken/tibbly-install.json", "{\"version\": 1}");
  struct Case {
    std::string executable;
    std::string packageFiles;
    InstallKind kind;
    std::string folder;
  };
  const Case cases[] = {
      {"/usr/bin/tibbly", "", InstallKind::SystemManaged, ""},
      {"/usr/local/bin/tibbly", "", InstallKind::SystemManaged, ""},
      {"/tmp/e2e/root/usr/bin/tibbly", "", InstallKind::SystemManaged, ""},
      {"/opt/tibbly/bin/tibbly", "/.\n/opt\n/opt/tibbly/bin/tibbly\n", InstallKind::SystemManaged, ""},
      {dir.path + "/Tibbly/bin/tibbly", "/.\n/opt\n/opt/tibbly/bin/tibbly\n", InstallKind::SelfContained, dir.path + "/Tibbly"},
      {dir.path + "/Tibbly/bin/tibbly", "", InstallKind::SelfContained, dir.path + "/Tibbly"},
      {dir.path + "/Tibbly/bin/../bin/tibbly", "", InstallKind::SelfContained, dir.path + "/Tibbly"},
      {dir.path + "/Broken/bin/tibbly", "", InstallKind::Unsupported, ""},
      {dir.path + "/build/app/tibbly", "", InstallKind::Unsupported, ""},
      {"/home/someone/.local/bin/tibbly", "", InstallKind::Unsupported, ""},
      {dir.path + "/tibbly", "", InstallKind::Unsupported, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable);
    const Installation i = classifyInstall(c.executable, c.packageFiles);
    EXPECT_EQ(installKindName(i.kind), std::string(installKindName(c.kind)));
    EXPECT_EQ(i.folder, c.folder);
    EXPECT_EQ(i.reason.empty(), c.kind == InstallKind::SelfContained);
  }
}

TEST(ReleaseNames, PlatformAndTrustedComment) {
  for (auto [machine, cpu] : std::vector<std::pair<std::string, std::string>>{
           {"x86_64", "x86_64"}, {"amd64", "x86_64"}, {"aarch64", "aarch64"}, {"arm64", "aarch64"}, {"i686", "i686"}}) {
    EXPECT_EQ(normaliseCpu(machine), cpu) << machine;
  }
  struct Case {
    std::string comment, version;
    bool names;
  };
  const Case cases[] = {
      {"tibbly 0.2.0 linux-x86_64", "0.2.0", true},   {"tibbly v0.2.0 linux-x86_64", "0.2.0", true},
      {"tibbly 0.2.0 linux-x86_64", "v0.2.0", true},  {"tibbly 0.2.0", "0.2.0", false},
      {"tibbly 0.2.0.1 linux-x86_64", "0.2.0", false}, {"tibbly 0.2.0 linux-x86_64x", "0.2.0", false},
      {"timestamp:1700000000 file:x.zip", "0.2.0", false}, {"tibbly 0.1.0 linux-x86_64", "0.2.0", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trustedCommentNames(c.comment, c.version, "linux-x86_64"), c.names) << c.comment << " / " << c.version;
  }
}

TEST_F(Updates, AReleaseDescriptionLargerThanTheLimitIsRefused) {
  Json big = description("0.2.0", "good.zip.minisig");
  big["notes"] = std::string(2000, 'n');
  writeFile(path("latest.json"), big.dump());
  for (const char* mode : {"normal", "nolength"}) {
    SCOPED_TRACE(mode);
    routes(Json{{"/releases/latest.json", {{"file", "latest.json"}, {"mode", mode}}}});
    UpdaterConfig config = updater().config();
    config.maxDescriptionBytes = 1000;
    auto r = Updater(config).check();
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("larger than 1000 bytes"), std::string::npos) << r.error();
    config.maxDescriptionBytes = 1u << 20;
    EXPECT_TRUE(Updater(config).check().ok());
    // A description of exactly the limit is read; one byte more is refused.
    const uint64_t size = fs::file_size(path("latest.json"));
    config.maxDescriptionBytes = size;
    auto atLimit = Updater(config).check();
    EXPECT_TRUE(atLimit.ok()) << atLimit.error();
    config.maxDescriptionBytes = size - 1;
    auto over = Updater(config).check();
    ASSERT_FALSE(over.ok());
    EXPECT_NE(over.error().find("larger than " + std::to_string(size - 1) + " bytes"), std::string::npos) << over.error();
  }
}

TEST_F(Updates, AChannelFileNamesAnotherReleaseHost) {
  struct Case {
    const char* name;
    std::string text;  // empty: no file
    std::string result;  // "none", "applied", "applied, host not trusted" or a part of the error
  };
  // The test server is trusted through the channel's own certificates or not at all.
  const std::string endpoint = base + "/channel/latest.json";
  const Json good{{"endpoint", endpoint}, {"publicKey", publicKey}, {"caCertificates", readFile(path("ca.pem"))}};
  Json systemTrustOnly = good;
  systemTrustOnly.erase("caCertificates");
  auto padded = [&](size_t size) { return good.dump() + std::string(size - good.dump().size(), ' '); };
  const Case cases[] = {
      {"no file", "", "none"},
      {"a channel", good.dump(), "applied"},
      {"a channel of 256 KiB", padded(256u << 10), "applied"},
      {"a channel over 256 KiB", padded((256u << 10) + 1), "unreadable or too large"},
      {"a channel without certificates of its own", systemTrustOnly.dump(), "applied, host not trusted"},
      {"http endpoint", Json{{"endpoint", "http://example.test/x"}, {"publicKey", publicKey}}.dump(), "no HTTPS endpoint"},
      {"bad key", Json{{"endpoint", "https://example.test/x"}, {"publicKey", "AAAA"}}.dump(), "no valid public key"},
      {"certificates that are not text", Json{{"endpoint", endpoint}, {"publicKey", publicKey}, {"caCertificates", 7}}.dump(),
       "certificates are not PEM text"},
      {"not JSON", "{", "not a JSON object"},
  };
  writeFile(path("latest.json"), description("0.2.0", "good.zip.minisig").dump());
  routes(Json{{"/channel/latest.json", {{"file", "latest.json"}}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path("channel.json"));
    if (!c.text.empty()) writeFile(path("channel.json"), c.text);
    UpdaterConfig config = updater().config();
    config.extraCaFile.clear();
    const std::string builtIn = config.endpoint;
    auto r = applyChannelFile(path("channel.json"), config);
    if (c.result == "none" || c.result.starts_with("applied")) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(*r, c.result != "none");
      EXPECT_EQ(config.endpoint, c.result == "none" ? builtIn : endpoint);
      if (c.result == "none") continue;
      auto found = Updater(config).check();
      EXPECT_EQ(found.ok(), c.result == "applied") << (found.ok() ? "" : found.error());
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_NE(r.error().find(c.result), std::string::npos) << r.error();
      EXPECT_EQ(config.endpoint, builtIn);
    }
  }
}

TEST(VersionOrder, SemanticPrecedenceWithLeadingV) {
  const std::vector<std::tuple<std::string, std::string, int>> cases = {
      {"0.1.1", "0.1.1", 0},        {"v0.2.0", "0.1.1", 1},         {"vv1.0.0", "0.9.9", 1},
      {"1.0.0-alpha", "1.0.0", -1}, {"1.0.0-alpha", "1.0.0-alpha.1", -1}, {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1}, {"1.0.0+build.5", "1.0.0", 0}, {"0.10.0", "0.9.0", 1},
      {"1.0.0-alpha.beta", "1.0.0-beta", -1}, {"1.0.0-rc.1", "1.0.0-beta.11", 1}, {"1.0.0-rc.1", "1.0.0-rc.1", 0},
  };
  for (const auto& [a, b, order] : cases) {
    auto x = parseVersion(a), y = parseVersion(b);
    ASSERT_TRUE(x.ok() && y.ok()) << a << " " << b;
    EXPECT_EQ(compareVersions(*x, *y), order) << a << " vs " << b;
  }
  for (const char* bad : {"", "1.0", "1.0.0.0", "01.0.0", "1.0.x", "1.0.0-", "x1.0.0"}) {
    EXPECT_FALSE(parseVersion(bad).ok()) << bad;
  }
}

TEST(ProjectKey, TheBuildsPublicKeyIsAMinisignKey) {
  auto key = parsePublicKeyBase64(TIBBLY_TEST_PUBKEY);
  EXPECT_TRUE(key.ok()) << (key.ok() ? "" : key.error());
  EXPECT_EQ(std::string(TIBBLY_TEST_PUBKEY).size(), 152u);
}

}  // namespace
}  // namespace tibbly::updater
