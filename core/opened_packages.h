#pragma once
// Pet package archives the program was asked to open: named on its command line, handed over by a
// later start, or sent by the system ("open with"). The settings window imports them one by one.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tibbly::core {

class OpenedPackages {
 public:
  void push(const std::vector<std::string>& paths);
  // The oldest path not yet taken; empty when there is none.
  std::optional<std::string> take();

 private:
  std::mutex mutex_;
  std::deque<std::string> paths_;
};

// The files named by command-line arguments (the program's own name excluded), as absolute paths.
// Options (a leading "-") are skipped until a "--"; a "file:" URL names the local file it points at;
// other URLs name nothing.
std::vector<std::string> openedFilesFromArguments(const std::vector<std::string>& args, const std::string& cwd);

}  // namespace tibbly::core
