#include "shell/updater/channel.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "format/json.h"
#include "shell/updater/minisign.h"

namespace tibbly::updater {

Expected<bool> applyChannelFile(const std::string& path, UpdaterConfig& config) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > (256u << 10)) return fail("update channel file is unreadable or too large: " + path);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const Json j = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return fail("update channel file is not a JSON object: " + path);
  if (!j.contains("endpoint") || !j["endpoint"].is_string() || j["endpoint"].get<std::string>().rfind("https://", 0) != 0) {
    return fail("update channel file names no HTTPS endpoint: " + path);
  }
  if (!j.contains("publicKey") || !j["publicKey"].is_string() ||
      !parsePublicKeyBase64(j["publicKey"].get<std::string>())) {
    return fail("update channel file has no valid public key: " + path);
  }
  if (j.contains("caCertificates") && !j["caCertificates"].is_string()) {
    return fail("update channel file's certificates are not PEM text: " + path);
  }
  config.endpoint = j["endpoint"].get<std::string>();
  config.publicKeyBase64 = j["publicKey"].get<std::string>();
  if (j.contains("caCertificates")) config.extraCaCertificates = j["caCertificates"].get<std::string>();
  return true;
}

}  // namespace tibbly::updater
