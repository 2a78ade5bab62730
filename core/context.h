#pragma once
// What the core's operations reach: the platform and the bridge (for broadcasts).
#include "shell/bridge/bridge.h"
#include "shell/platform/platform.h"

namespace tibbly::core {

struct Context {
  platform::Platform& platform;
  bridge::Bridge& bridge;
};

}  // namespace tibbly::core
