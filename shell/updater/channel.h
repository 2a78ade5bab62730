#pragma once
// A release channel other than the built-in one, named by a file among the program's resources
// (update-channel.json): {"endpoint": HTTPS URL, "publicKey": minisign key in base64,
// "caCertificates": PEM text, optional}. A private or test release host ships it with its own
// releases; whoever can put this file there could replace the program beside it as well.
#include <string>

#include "format/expected.h"
#include "shell/updater/updater.h"

namespace tibbly::updater {

// Nothing happens when the file does not exist; a file that exists but is not a valid channel
// is an error and leaves the configuration as it was.
Expected<bool> applyChannelFile(const std::string& path, UpdaterConfig& config);

}  // namespace tibbly::updater
