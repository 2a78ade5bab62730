#pragma once
// `tibbly-pack preview`: the contact sheet of a package and, for one state, its animation.
#include <string>
#include <vector>

namespace tibbly::tools {

// Exit status: 0 written, 1 the package would not load (the program's message), 2 usage error.
int runPreview(const std::vector<std::string>& args);

}  // namespace tibbly::tools
