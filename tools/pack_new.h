#pragma once
// `tibbly-pack new`: a complete, valid package folder to start from, with placeholder frames.
#include <string>
#include <vector>

namespace tibbly::tools {

// Exit status: 0 written, 1 refused (nothing left behind), 2 usage error.
int runNew(const std::vector<std::string>& args);

}  // namespace tibbly::tools
