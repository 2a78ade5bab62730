#pragma once
// SIGTERM, SIGINT and SIGHUP end the process as they normally would, but only after `beforeExit`
// ran on the main thread (so pending preferences reach the disk).
#include <functional>

namespace tibbly::platform::qt {

// Call once, on the main thread, after the QApplication exists.
void runBeforeTermination(std::function<void()> beforeExit);

}  // namespace tibbly::platform::qt
