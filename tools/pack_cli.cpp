#include "tools/pack_cli.h"

#include <cstdio>

namespace tibbly::tools {

const char* const kUsage = R"(Usage:
  tibbly-pack new DIR [--name N] [--id ID] [--frame WxH]
                                           start a package: every state with placeholder frames
  tibbly-pack preview DIR|FILE.tibbly -o OUT.png [--list]
                                           contact sheet: geometry, hit areas, sizes, every state
  tibbly-pack preview DIR|FILE.tibbly --state NAME --gif OUT.gif
                                           one state animated at its fps
  tibbly-pack validate DIR                 check a package directory
  tibbly-pack pack DIR -o NAME.tibbly      check it, then write the package archive
  tibbly-pack inspect FILE.tibbly          unpack an archive to a temporary folder and check it
  tibbly-pack --help                       show this help

A package directory holds exactly pet.json, atlas.json and atlas.png. Checks stop at the first
problem and print the same message the application shows when it refuses a package; preview
loads the frames with the pet window's own code and fails with its message.
Exit status: 0 when the package is valid, 1 when it is not, 2 for a usage error.
)";

int usageError(const std::string& message) {
  std::fprintf(stderr, "tibbly-pack: %s\n\n%s", message.c_str(), kUsage);
  return 2;
}

int refuse(const std::string& message) {
  std::fprintf(stderr, "invalid package: %s\n", message.c_str());
  return 1;
}

}  // namespace tibbly::tools
