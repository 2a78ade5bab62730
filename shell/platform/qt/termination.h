#pragma once
// SIGTERM, SIGINT and SIGHUP reach the event loop instead of ending the process on the spot, so
// that it can save and shut down in order; the caller then ends with the signal.
#include <functional>

namespace tibbly::platform::qt {

// Call once, on the main thread, after the QApplication exists. `onSignal` runs there.
void handleTermination(std::function<void(int signal)> onSignal);

// Ends the process exactly as `signal` would have, exit status included.
[[noreturn]] void endWithSignal(int signal);

}  // namespace tibbly::platform::qt
