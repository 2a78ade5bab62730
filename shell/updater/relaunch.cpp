#include "shell/updater/relaunch.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "shell/updater/install.h"
#include "shell/updater/install_tree.h"

extern char** environ;

namespace tibbly::updater {

namespace fs = std::filesystem;

namespace {

// With no blocked signals and the default actions, whatever this process had set up.
pid_t start(const std::string& program) {
  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setsigdefault(&attr, &all);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, &attr, argv, environ);
  ::posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

// Only ever the started program: kill(-1) would signal every process the user may signal.
void stop(pid_t child, int sig) { (void)(child > 0 && ::kill(child, sig) == 0); }

bool previousGone(const std::string& target) {
  std::error_code ec;
  return !fs::exists(fs::symlink_status(previousFolder(target), ec));
}

}  // namespace

std::string relaunchAfterUpdate(const std::string& target, std::chrono::milliseconds patience) {
  const std::string program = (fs::path(target) / kProgramPath).string();
  const pid_t child = start(program);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  bool ended = child < 0;
  while (!ended && !previousGone(target) && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (previousGone(target)) return "the new version started";
  if (!ended) {
    stop(child, SIGTERM);
    for (int i = 0; i < 50 && !ended; ++i) {
      ended = ::waitpid(child, nullptr, WNOHANG) == child;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ended) {
      stop(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
  }
  if (previousGone(target)) return "the new version started";
  auto back = rollBack(target);
  if (!back) return "the new version did not start, and going back failed: " + back.error();
  start(program);
  return "the new version did not start: went back to the previous one";
}

}  // namespace tibbly::updater
