#pragma once
// The self-updater: fetches the release description over HTTPS, judges its version, downloads
// the archive for this platform with progress events, verifies its minisign signature and only
// then installs it. Calls block the calling thread (a worker of the task pool) and run their own
// event loop; nothing unverified is ever written over the program.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format/expected.h"
#include "shell/updater/install_tree.h"
#include "shell/updater/release.h"

namespace tibbly::updater {

struct UpdaterConfig {
  std::string endpoint;         // HTTPS URL of the release description
  std::string publicKeyBase64;  // the minisign public-key file, base64
  std::string currentVersion;
  std::string userAgent = "Tibbly-Updater";
  std::vector<std::string> platformKeys = updater::platformKeys();
  std::string platform = currentPlatform();  // what the archive's manifest and signature must name
  // How this copy was installed; only a self-contained folder (the app bundle on macOS) is replaced.
  InstallKind installKind = InstallKind::Unsupported;
  std::string installFolder;
  std::string installReason;     // why another kind does not update itself
  std::string extraCaFile;       // PEM certificates trusted besides the system's
  std::string extraCaCertificates;  // the same, as PEM text
  uint64_t maxDescriptionBytes = 1u << 20;
  uint64_t maxArchiveBytes = 512ull << 20;
  int timeoutMs = 30000;
};

struct ProgressEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Progress;
  std::optional<uint64_t> contentLength;
  uint64_t chunkLength = 0;
};

class Updater {
 public:
  explicit Updater(UpdaterConfig config) : config_(std::move(config)) {}

  // A release newer than the running version, or nothing.
  Expected<std::optional<Release>> check();
  Expected<void> downloadAndInstall(const Release& release, const std::function<void(const ProgressEvent&)>& progress);

  const UpdaterConfig& config() const { return config_; }

 private:
  UpdaterConfig config_;
};

}  // namespace tibbly::updater
