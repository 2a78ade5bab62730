#pragma once
// The application's configuration: identity and the window table.
#include <string>
#include <vector>

#include "shell/platform/window_config.h"

namespace tibbly::core {

struct AppConfig {
  std::string productName;
  std::string version;
  std::string bundleId;
  std::string description;
  std::string websiteUrl;
  std::string updateEndpoint;
  std::string updatePublicKey;
  std::vector<platform::WindowConfig> windows;  // in creation order
};

AppConfig buildConfig();

}  // namespace tibbly::core
