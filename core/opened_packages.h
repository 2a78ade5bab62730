#pragma once
// Pet package archives the program was asked to open: named on its command line, handed over by a
// later start, or sent by the system ("open with"). The settings window imports them one by one.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tibbly::core {

// Each file is imported only after the user confirmed it: the settings window first looks at the
// oldest one (its ticket names it), asks, then imports or dismisses exactly that one.
class OpenedPackages {
 public:
  struct File {
    uint32_t ticket = 0;
    std::string path;
  };
  void push(const std::vector<std::string>& paths);
  // The oldest file not yet taken; empty when there is none.
  std::optional<File> peek();
  // Takes the oldest file when it is the one with this ticket.
  std::optional<std::string> take(uint32_t ticket);

 private:
  std::mutex mutex_;
  std::deque<File> files_;
  uint32_t nextTicket_ = 1;
};

// The files named by command-line arguments (the program's own name excluded), as absolute paths.
// Options (a leading "-") are skipped until a "--"; a "file:" URL names the local file it points at;
// other URLs name nothing.
std::vector<std::string> openedFilesFromArguments(const std::vector<std::string>& args, const std::string& cwd);

}  // namespace tibbly::core
