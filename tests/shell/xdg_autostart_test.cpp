// Start at login on Linux, against a private XDG_CONFIG_HOME: the entry passes
// desktop-file-validate, a desktop launcher starts the program from awkward paths, disabling
// removes it, and a folder that cannot be written makes enabling fail without leaving anything.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <cstdlib>
#include <filesystem>

#include "shell/platform/linux/xdg_autostart.h"
#include "tests/support/package_fixtures.h"

namespace tibbly::platform::linux_desktop {
namespace {

namespace fs = std::filesystem;

// Runs a command line; its exit status and combined output.
std::pair<int, std::string> run(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {-1, "popen failed"};
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class XdgAutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config = dir.path + "/config";
    savedConfig = getenv("XDG_CONFIG_HOME") ? std::optional<std::string>(getenv("XDG_CONFIG_HOME")) : std::nullopt;
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
  void TearDown() override {
    if (savedConfig) {
      setenv("XDG_CONFIG_HOME", savedConfig->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  XdgAutostart autostartFor(const std::string& program) {
    return XdgAutostart(program, "com.tibbly.tibbly", "Tibbly", "Tibbly desktop companion app");
  }
  std::string entry() const { return config + "/autostart/com.tibbly.tibbly.desktop"; }

  test::TempDir dir;
  std::string config;
  std::optional<std::string> savedConfig;
};

TEST_F(XdgAutostartTest, TheEntryValidatesAndStartsTheProgramFromAwkwardPaths) {
  // GLib checks the program before expanding "%%", so it cannot start a path holding a percent sign.
  const std::vector<std::pair<std::string, bool>> folders = {
      {"plain", true},
      {"folder with spaces", true},
      {"quotes \"double\" and 'single'", true},
      {"shell $HOME `date` back\\slash ; & | * ?", true},
      {"percent 100% sure", false},
  };
  for (const auto& [folder, launchable] : folders) {
    SCOPED_TRACE(folder);
    const std::string program = dir.path + "/" + folder + "/tibbly app";
    fs::create_directories(fs::path(program).parent_path());
    const std::string marker = dir.path + "/started";
    fs::remove(marker);
    // The stand-in program records that it ran and with which arguments.
    test::writeFile(program, "#!/bin/sh\necho \"$#:$0\" > \"$TIBBLY_MARKER\"\n");
    fs::permissions(program, fs::perms::owner_all);
    XdgAutostart autostart = autostartFor(program);

    ASSERT_TRUE(autostart.enable().ok());
    ASSERT_TRUE(fs::exists(entry()));
    EXPECT_EQ(autostart.isEnabled().value(), true);
    EXPECT_EQ(execProgram([&] {
                const std::string text = test::readFile(entry());
                const auto at = text.find("\nExec=") + 6;
                return text.substr(at, text.find('\n', at) - at);
              }()),
              program);

    const auto [status, output] = run("desktop-file-validate " + shellQuote(entry()));
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "") << "desktop-file-validate has remarks";

    if (!launchable) {
      ASSERT_TRUE(autostart.disable().ok());
      continue;
    }
    // GLib's launcher reads Exec exactly as a session starting the entry at login does.
    const auto [launched, launchOutput] =
        run("TIBBLY_MARKER=" + shellQuote(marker) + " gio launch " + shellQuote(entry()));
    ASSERT_EQ(launched, 0) << launchOutput;
    QDeadlineTimer deadline(10000);
    while (!fs::exists(marker) && !deadline.hasExpired()) QThread::msleep(20);
    ASSERT_TRUE(fs::exists(marker)) << "the program did not start";
    QThread::msleep(50);  // let the one-line write finish
    EXPECT_EQ(test::readFile(marker), "0:" + program + "\n") << "started with no arguments";

    ASSERT_TRUE(autostart.disable().ok());
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(autostart.isEnabled().value(), false);
    EXPECT_TRUE(autostart.disable().ok()) << "disabling twice is fine";
  }
}

TEST_F(XdgAutostartTest, IsEnabledOnlyForOurOwnEntryThatTheSessionWillStart) {
  const std::string program = "/opt/Tibbly/bin/tibbly";
  const std::string ours = "[Desktop Entry]\nType=Application\nName=Tibbly\nExec=\"/opt/Tibbly/bin/tibbly\"\n";
  const std::vector<std::tuple<std::string, std::optional<std::string>, bool>> cases = {
      {"no entry", std::nullopt, false},
      {"ours", ours, true},
      {"ours, unquoted", "[Desktop Entry]\nExec=/opt/Tibbly/bin/tibbly\n", true},
      {"Hidden=true", ours + "Hidden=true\n", false},
      {"Hidden=false", ours + "Hidden=false\n", true},
      {"switched off for GNOME", ours + "X-GNOME-Autostart-enabled=false\n", false},
      {"another program", "[Desktop Entry]\nExec=\"/usr/bin/other\"\n", false},
      {"another copy of the program", "[Desktop Entry]\nExec=\"/home/me/old/tibbly\"\n", false},
      {"Exec in another group", "[Desktop Action x]\nExec=\"/opt/Tibbly/bin/tibbly\"\n", false},
      {"not a desktop entry", "garbage\n", false},
      {"unterminated quote", "[Desktop Entry]\nExec=\"/opt/Tibbly/bin/tibbly\n", false},
  };
  XdgAutostart autostart = autostartFor(program);
  for (const auto& [name, text, expected] : cases) {
    SCOPED_TRACE(name);
    fs::remove(entry());
    if (text) {
      fs::create_directories(config + "/autostart");
      test::writeFile(entry(), *text);
    }
    auto enabled = autostart.isEnabled();
    ASSERT_TRUE(enabled.ok()) << enabled.error();
    EXPECT_EQ(*enabled, expected);
  }
}

// Something else in the entry's place is reported, never waited on or read without end.
TEST_F(XdgAutostartTest, AnEntryThatIsNotASmallFileIsAnErrorNotAHang) {
  XdgAutostart autostart = autostartFor("/opt/Tibbly/bin/tibbly");
  fs::create_directories(config + "/autostart");
  ASSERT_EQ(::mkfifo(entry().c_str(), 0600), 0);
  auto enabled = autostart.isEnabled();
  ASSERT_FALSE(enabled.ok());
  EXPECT_EQ(enabled.error(), "unable to read start at login: unable to read " + entry() + ": not a regular file");
  fs::remove(entry());
  test::writeFile(entry(), "[Desktop Entry]\nExec=\"/opt/Tibbly/bin/tibbly\"\nComment=" + std::string(70000, 'x') + "\n");
  enabled = autostart.isEnabled();
  ASSERT_FALSE(enabled.ok());
  EXPECT_EQ(enabled.error(), "unable to read start at login: unable to read " + entry() + ": larger than 65536 bytes");
}

TEST_F(XdgAutostartTest, WithoutAnAbsoluteConfigHomeTheEntryGoesBelowHome) {
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  const char* home = getenv("HOME");
  ASSERT_TRUE(home);
  EXPECT_EQ(autostartFor("/usr/bin/tibbly").entryPath().value(),
            std::string(home) + "/.config/autostart/com.tibbly.tibbly.desktop");
}

TEST_F(XdgAutostartTest, AProgramPathNoEntryCanHoldIsRefused) {
  for (const std::string program : {"relative/tibbly", "/opt/line\nbreak/tibbly"}) {
    auto r = autostartFor(program).enable();
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().starts_with("unable to enable start at login: ")) << r.error();
    EXPECT_FALSE(fs::exists(config + "/autostart"));
  }
}

// As root, permissions do not stop writes: try as an unprivileged user in a child process.
TEST_F(XdgAutostartTest, AReadOnlyAutostartFolderMakesEnableFailCleanly) {
  const std::string folder = config + "/autostart";
  fs::create_directories(folder);
  const std::string before = "[Desktop Entry]\nExec=\"/elsewhere/tibbly\"\n";
  test::writeFile(entry(), before);
  ::chmod(dir.path.c_str(), 0755);
  ::chmod(folder.c_str(), 0555);
  const std::string errorFile = dir.path + "/error";
  test::writeFile(errorFile, "");
  ::chmod(errorFile.c_str(), 0666);

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    auto r = autostartFor("/opt/tibbly").enable();
    if (r) _exit(1);
    FILE* f = fopen(errorFile.c_str(), "w");
    if (f) {
      fputs(r.error().c_str(), f);
      fclose(f);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ::chmod(folder.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 1) << "enable succeeded in a read-only folder";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::string error = test::readFile(errorFile);
  EXPECT_TRUE(error.starts_with("unable to enable start at login: unable to create a temporary file in " + folder +
                                ": Permission denied"))
      << error;
  EXPECT_EQ(test::readFile(entry()), before) << "the existing entry is untouched";
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"com.tibbly.tibbly.desktop"}) << "nothing half-written";
}

}  // namespace
}  // namespace tibbly::platform::linux_desktop
