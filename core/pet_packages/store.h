#pragma once
// The installed pet packages on disk: atomic installation with staging and backups, recovery
// after an interruption, reading, listing (the shipped package first) and deletion.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/pet_manifest.h"
#include "format/expected.h"

namespace tibbly::core::packages {

// Names installation staging directories together with the process id.
extern std::atomic<uint64_t> STAGING_SEQUENCE;

inline constexpr const char* kBundledRevision = "bundled-0.1.1";
// .tibbly-install.json holds one 64-character revision; anything this large is not ours.
inline constexpr uint64_t kInstallMetadataLimit = 65536;

Expected<InstalledPetPackage> read_installed_package(const std::string& directory, bool decodeAtlas = true);
Expected<void> remove_path(const std::string& path);
// SHA-256 over the hex SHA-256 digests of pet.json, atlas.json and atlas.png, joined.
Expected<std::string> compute_revision(const std::string& directory);
// The shipped package's entry, from the copy of its pet.json built into the program.
Expected<InstalledPetPackage> shipped_package();
// The exact bytes of the shipped pet.json.
std::string_view shipped_manifest_bytes();

class PetPackageStore {
 public:
  // Creates pets/, pet-package-staging/ and pet-package-backups/, then recovers.
  static Expected<std::unique_ptr<PetPackageStore>> open(const std::string& root);

  Expected<void> recover();
  Expected<InstalledPetPackage> install_archive(const std::string& archive);
  // What installing the archive would install, read from its pet.json (unpacked and checked as an
  // installation does) without installing anything: for asking the user first.
  struct ArchivePreview {
    PetManifest manifest;
    std::optional<std::string> installedName;  // the package it would replace, when there is one
  };
  Expected<ArchivePreview> preview_archive(const std::string& archive);
  Expected<std::vector<InstalledPetPackage>> list() const;
  // Removes pets/<id> (a directory, or a symbolic link to one, never what it points to).
  Expected<void> delete_installed(const std::string& id);

  const std::string& root() const { return root_; }
  std::string petsDir() const { return root_ + "/pets"; }
  std::string stagingDir() const { return root_ + "/pet-package-staging"; }
  // A staging folder name no other operation of any process uses.
  std::string newStagingPath() const;
  std::string backupsDir() const { return root_ + "/pet-package-backups"; }

  // Test seam for crash-safety tests: called at named points inside install_archive.
  using Checkpoint = std::function<void(std::string_view point)>;
  void setCheckpoint(Checkpoint checkpoint) { checkpoint_ = std::move(checkpoint); }

 private:
  explicit PetPackageStore(std::string root) : root_(std::move(root)) {}
  void checkpoint(std::string_view point) const {
    if (checkpoint_) checkpoint_(point);
  }
  // Runs body under the mutation lock, held for a whole installation or deletion. A holder that
  // leaves by an exception poisons the lock for good.
  template <typename F>
  auto withLock(F&& body) -> decltype(body());

  std::string root_;
  std::mutex mutex_;
  bool poisoned_ = false;
  Checkpoint checkpoint_;
};

}  // namespace tibbly::core::packages
