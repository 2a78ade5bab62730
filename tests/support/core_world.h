#pragma once
// The core on the dummy platform: a pet and a settings window, a bridge on a manual executor,
// and the context the core's operations take.
#include "core/context.h"
#include "shell/platform/dummy/dummy_platform.h"
#include "tests/support/manual_executor.h"

namespace tibbly::test {

struct CoreWorld {
  platform::dummy::DummyPlatform dummy;
  platform::Platform p = dummy.platform();
  ManualExecutor executor;
  bridge::Bridge bridge{executor};
  core::Context ctx{p, bridge};
  platform::dummy::DummyWindow& pet = dummy.window("main");
  platform::dummy::DummyWindow& settings = dummy.window("settings");

  Expected<Json> call(const std::string& name, const Json& args = Json::object()) {
    return invokeAndAnswer(bridge, executor, name, args);
  }
};

}  // namespace tibbly::test
