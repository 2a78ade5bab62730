// The self-updater against a local HTTPS server (127.0.0.1, its own test CA; never the network),
// with releases signed by the real minisign tool. Every failure leaves the program untouched.
#include "shell/updater/updater.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <filesystem>

#include "core/commands/update_commands.h"
#include "shell/bridge/qt_executor.h"
#include "shell/updater/minisign.h"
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

    // The new program: one top-level folder, an executable and a data file.
    test::ZipSpec zip;
    zip.entries = {{"tibbly/tibbly", "#!/bin/sh\necho new\n", true, {}, {}, 0100755},
                   {"tibbly/share/notes.txt", "new notes", true, {}, {}, 0100644}};
    writeFile(path("good.zip"), test::zipBytes(zip));
    sign("good.zip", "release", "good.zip.minisig");
    sign("good.zip", "release", "legacy.minisig", /*legacy=*/true);
    sign("good.zip", "other", "other.minisig");
    std::string tampered = readFile(path("good.zip"));
    tampered[tampered.size() / 2] ^= 0x01;
    writeFile(path("tampered.zip"), tampered);
    std::string comment = readFile(path("good.zip.minisig"));
    comment.replace(comment.find("\ntrusted comment: ") + 18, 4, "XXXX");
    writeFile(path("comment.minisig"), comment);
  }

  static void TearDownTestSuite() {
    server->kill();
    server->waitForFinished();
    delete server;
    delete dir;
  }

  static void sign(const std::string& file, const std::string& who, const std::string& sig, bool legacy = false) {
    QStringList args{"-S", "-s", QString::fromStdString(path(who + ".key")), "-m", QString::fromStdString(path(file)),
                     "-x", QString::fromStdString(path(sig)), "-t", "tibbly 0.2.0"};
    if (legacy) args << "-l";
    run("minisign", args);
  }

  static void routes(const Json& r) { writeFile(path("routes.json"), r.dump()); }

  // A release description naming `archive` on this platform with the signature in `sig`.
  static Json description(const std::string& version, const std::string& sig, const std::string& archive = "/good.zip") {
    return Json{{"version", version},
                {"notes", "Faster naps."},
                {"pub_date", "2026-12-01T10:00:00Z"},
                {"platforms", {{"linux-x86_64", {{"url", base + archive}, {"signature", b64(readFile(path(sig)))}}}}}};
  }

  void SetUp() override {
    program = path("installed/tibbly");
    fs::remove_all(path("installed"));
    fs::create_directories(program);
    writeFile(program + "/tibbly", "old program");
  }

  Updater updater() {
    UpdaterConfig c;
    c.endpoint = base + "/releases/latest.json";
    c.publicKeyBase64 = publicKey;
    c.currentVersion = "0.1.1";
    c.installFolder = program;
    c.extraCaFile = path("ca.pem");
    c.timeoutMs = 20000;
    return Updater(c);
  }

  // The installed folder is exactly the old program, with nothing left beside it.
  void expectUntouched() {
    EXPECT_EQ(readFile(program + "/tibbly"), "old program");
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
    std::string expect;  // "none", "offer <version> <notes>" or "error"
  };
  const std::vector<Case> cases = {
      {"same version", {{"status", 200}, {"file", "latest.json"}}, description("0.1.1", "good.zip.minisig").dump(), "none"},
      {"newer, with notes", {{"status", 200}, {"file", "latest.json"}}, description("v0.2.0", "good.zip.minisig").dump(),
       "offer v0.2.0 Faster naps."},
      {"downgrade", {{"status", 200}, {"file", "latest.json"}}, description("0.1.0", "good.zip.minisig").dump(), "none"},
      {"no content", {{"status", 204}}, "", "none"},
      {"not found", {{"status", 404}}, "", "error"},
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
    if (c.expect == "error") {
      EXPECT_FALSE(result.ok());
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
    EXPECT_EQ(readFile(program + "/tibbly"), "#!/bin/sh\necho new\n");
    EXPECT_EQ(readFile(program + "/share/notes.txt"), "new notes");
    EXPECT_TRUE((fs::status(program + "/tibbly").permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_EQ(std::distance(fs::directory_iterator(path("installed")), fs::directory_iterator()), 1)
        << "the old copy is gone once the new one is in place";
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
      EXPECT_EQ(readFile(program + "/tibbly"), "#!/bin/sh\necho new\n");
    } else {
      expectUntouched();
    }
  }
}

TEST(VersionOrder, SemanticPrecedenceWithLeadingV) {
  const std::vector<std::tuple<std::string, std::string, int>> cases = {
      {"0.1.1", "0.1.1", 0},        {"v0.2.0", "0.1.1", 1},         {"vv1.0.0", "0.9.9", 1},
      {"1.0.0-alpha", "1.0.0", -1}, {"1.0.0-alpha", "1.0.0-alpha.1", -1}, {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1}, {"1.0.0+build.5", "1.0.0", 0}, {"0.10.0", "0.9.0", 1},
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
