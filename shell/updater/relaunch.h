#pragma once
// Starting the new version after an update, and going back when it does not start.
#include <chrono>
#include <string>

#include "format/expected.h"

namespace tibbly::updater {

// Runs in the old process after it has shut down. Starts <target>/bin/tibbly and waits until it
// has shown its pet (it then removes <target>.previous). When the new program ends first, or
// does not get that far within `patience`, it is stopped, the previous tree goes back in place
// and the old program is started again. Returns what happened, for the log.
std::string relaunchAfterUpdate(const std::string& target, std::chrono::milliseconds patience);

}  // namespace tibbly::updater
