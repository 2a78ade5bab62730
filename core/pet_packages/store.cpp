#include "core/pet_packages/store.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/pet_packages/archive.h"
#include "core/pet_packages/file_io.h"
#include "core/pet_packages/system_error.h"
#include "core/pet_packages/validation.h"
#include "tibbly/shipped_pet_json.h"

namespace fs = std::filesystem;

namespace tibbly::core::packages {

std::atomic<uint64_t> STAGING_SEQUENCE{0};

namespace {

// Paths as text: bytes that are not UTF-8 become U+FFFD.
std::string pathText(const std::string& path) { return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())).toStdString(); }

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string hex(const unsigned char* bytes, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0xF];
  }
  return out;
}

struct DigestCtx {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~DigestCtx() { EVP_MD_CTX_free(ctx); }
};

// libcrypto is opened on first use: a failure here is a missing or broken library, and an empty
// revision must not be recorded as if it were one.
Expected<std::string> sha256Hex(const void* data, size_t n) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data, n, md, &len, EVP_sha256(), nullptr) != 1) return fail("SHA-256 unavailable");
  return hex(md, len);
}

Expected<std::string> sha256File(const std::string& path, uint64_t limit) {
  DigestCtx d;
  if (!d.ctx || EVP_DigestInit_ex(d.ctx, EVP_sha256(), nullptr) != 1) return fail("SHA-256 unavailable");
  auto fd = openRegularForReading(path);
  if (!fd) return fail(fd.error());
  std::vector<unsigned char> buffer(1 << 20);
  uint64_t total = 0;
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(*fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    total += static_cast<uint64_t>(n);
    if (total > limit) break;
    if (EVP_DigestUpdate(d.ctx, buffer.data(), static_cast<size_t>(n)) != 1) {
      err = -1;
      break;
    }
  }
  ::close(*fd);
  if (err < 0) return fail("SHA-256 failed");
  if (err != 0) return fail(systemError(err));
  if (total > limit) return fail("larger than " + std::to_string(limit) + " bytes");
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(d.ctx, md, &len) != 1) return fail("SHA-256 failed");
  return hex(md, len);
}

// A folder whose entries just changed, flushed so the change survives a power loss.
Expected<void> syncFolder(const std::string& path) {
  if (auto r = syncPath(path); !r) return fail("unable to sync " + path + ": " + r.error());
  return {};
}

// Directory with everything below it, or a file (a symbolic link itself, never its target).
std::error_code removeTree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  return ec;
}

// Removes a staging folder when the operation that unpacked into it ends, however it ends.
struct TreeRemover {
  const std::string& path;
  ~TreeRemover() { (void)removeTree(path); }
};

}  // namespace

std::string_view shipped_manifest_bytes() {
  return {reinterpret_cast<const char*>(kShippedPetJson), kShippedPetJson_size};
}

Expected<InstalledPetPackage> shipped_package() {
  auto manifest = parseManifest(std::string(shipped_manifest_bytes()));
  if (!manifest) return fail("bundled Zodir manifest is invalid: " + manifest.error());
  InstalledPetPackage p;
  p.id = kReservedPetId;
  p.name = "Zodir";
  p.author = "Tibbly";
  p.license = "proprietary";
  p.builtIn = true;
  p.manifest = std::move(*manifest);
  p.revision = kBundledRevision;
  return p;
}

Expected<void> remove_path(const std::string& path) {
  if (auto ec = removeTree(path)) return fail("unable to remove " + path + ": " + systemError(ec));
  return {};
}

Expected<std::string> compute_revision(const std::string& dir) {
  std::string joined;
  for (const char* name : {"pet.json", "atlas.json", "atlas.png"}) {
    auto digest = sha256File(dir + "/" + name, file_limit(name));
    if (!digest) return fail(std::string("unable to hash ") + name + ": " + digest.error());
    joined += *digest;
  }
  return sha256Hex(joined.data(), joined.size());
}

Expected<InstalledPetPackage> read_installed_package(const std::string& dir, bool decodeAtlas) {
  auto manifest = validate_package_files(dir, decodeAtlas);
  if (!manifest) return fail(manifest.error());
  bool tooLarge = false;
  auto bytes = readFileBounded(dir + "/.tibbly-install.json", kInstallMetadataLimit, &tooLarge);
  if (!bytes) {
    return fail((tooLarge ? "invalid installed role metadata: " : "installed role metadata is missing: ") + bytes.error());
  }
  std::string revision;
  try {
    const auto meta = nlohmann::json::parse(*bytes);
    if (!meta.is_object()) throw std::runtime_error("invalid type: expected a map");
    if (!meta.contains("revision")) throw std::runtime_error("missing field `revision`");
    if (!meta.at("revision").is_string()) throw std::runtime_error("revision: invalid type, expected a string");
    revision = meta.at("revision").get<std::string>();
  } catch (const std::exception& e) {
    return fail(std::string("invalid installed role metadata: ") + e.what());
  }
  InstalledPetPackage p;
  p.id = manifest->id;
  p.name = manifest->name;
  p.author = manifest->author;
  p.license = manifest->license;
  p.builtIn = false;
  p.manifest = std::move(*manifest);
  p.atlasPath = pathText(dir + "/atlas.png");
  p.atlasJsonPath = pathText(dir + "/atlas.json");
  p.revision = std::move(revision);
  return p;
}

template <typename F>
auto PetPackageStore::withLock(F&& body) -> decltype(body()) {
  std::lock_guard lock(mutex_);
  if (poisoned_) return fail("role package mutation lock is poisoned");
  const int exceptionsBefore = std::uncaught_exceptions();
  struct Poisoner {
    bool& poisoned;
    int before;
    ~Poisoner() {
      if (std::uncaught_exceptions() > before) poisoned = true;
    }
  } poisoner{poisoned_, exceptionsBefore};
  return body();
}

Expected<std::unique_ptr<PetPackageStore>> PetPackageStore::open(const std::string& root) {
  std::unique_ptr<PetPackageStore> store(new PetPackageStore(root));
  for (const std::string& dir : {store->petsDir(), store->stagingDir(), store->backupsDir()}) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail("unable to create " + dir + ": " + systemError(ec));
  }
  if (auto r = store->recover(); !r) return fail(r.error());
  return store;
}

Expected<void> PetPackageStore::recover() {
  std::error_code ec;
  fs::directory_iterator staging(stagingDir(), ec);
  if (ec) return fail("unable to inspect staging directory: " + systemError(ec));
  for (auto it = staging; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail("unable to inspect staging entry: " + systemError(ec));
    if (auto r = remove_path(it->path().string()); !r) return r;
  }
  if (ec) return fail("unable to inspect staging entry: " + systemError(ec));

  fs::directory_iterator backups(backupsDir(), ec);
  if (ec) return fail("unable to inspect backup directory: " + systemError(ec));
  for (auto it = backups; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail("unable to inspect backup entry: " + systemError(ec));
    const std::string backup = it->path().string();
    const std::string target = petsDir() + "/" + it->path().filename().string();
    if (!exists(target)) {
      // The replacement was interrupted between its two renames: bring the old version back.
      if (::rename(backup.c_str(), target.c_str()) != 0) {
        return fail("unable to restore role backup " + backup + ": " + systemError(errno));
      }
      if (auto r = syncFolder(petsDir()); !r) return r;
    } else if (auto r = remove_path(backup); !r) {
      return r;
    }
  }
  if (ec) return fail("unable to inspect backup entry: " + systemError(ec));
  if (auto r = syncFolder(backupsDir()); !r) return r;
  return {};
}

std::string PetPackageStore::newStagingPath() const {
  return stagingDir() + "/" + std::to_string(::getpid()) + "-" + std::to_string(STAGING_SEQUENCE.fetch_add(1));
}

Expected<InstalledPetPackage> PetPackageStore::install_archive(const std::string& archive) {
  return withLock([&]() -> Expected<InstalledPetPackage> {
    const std::string staging = newStagingPath();
    const TreeRemover cleanup{staging};

    if (auto r = extract_archive(archive, staging); !r) return fail(r.error());
    checkpoint("extracted");
    auto manifest = validate_package_files(staging);
    if (!manifest) return fail(manifest.error());
    auto revision = compute_revision(staging);
    if (!revision) return fail(revision.error());
    const std::string metadata = Json{{"revision", *revision}}.dump();
    if (auto r = writeFileDurably(staging + "/.tibbly-install.json", metadata); !r) {
      return fail("unable to write install metadata: " + r.error());
    }
    // The staged files' names must be on disk before a rename can publish them.
    if (auto r = syncFolder(staging); !r) return fail(r.error());
    const std::string target = petsDir() + "/" + manifest->id;
    const std::string backup = backupsDir() + "/" + manifest->id;
    if (exists(backup)) {
      if (auto ec = removeTree(backup)) return fail("unable to clear stale role backup: " + systemError(ec));
    }
    if (!exists(target)) {
      if (::rename(staging.c_str(), target.c_str()) != 0) {
        return fail("unable to promote installed role: " + systemError(errno));
      }
    } else {
      if (::rename(target.c_str(), backup.c_str()) != 0) {
        return fail("unable to back up installed role: " + systemError(errno));
      }
      // The backup must be durable before the old version leaves pets/: recovery depends on it.
      for (const std::string& folder : {backupsDir(), petsDir()}) {
        if (auto r = syncPath(folder); !r) {
          (void)::rename(backup.c_str(), target.c_str());
          return fail("unable to back up installed role: " + r.error());
        }
      }
      checkpoint("backed-up");
      if (::rename(staging.c_str(), target.c_str()) != 0) {
        const std::string promoteError = systemError(errno);
        if (::rename(backup.c_str(), target.c_str()) != 0) {
          return fail("unable to promote installed role: " + promoteError +
                      "; unable to restore previous role: " + systemError(errno));
        }
        return fail("unable to promote installed role: " + promoteError);
      }
    }
    for (const std::string& folder : {petsDir(), stagingDir()}) {
      if (auto r = syncFolder(folder); !r) return fail(r.error());
    }
    checkpoint("promoted");
    if (exists(backup)) {
      if (auto ec = removeTree(backup)) return fail("unable to remove role backup: " + systemError(ec));
      if (auto r = syncFolder(backupsDir()); !r) return fail(r.error());
    }
    // The atlas was decoded in full from these very bytes a moment ago, under this lock: the
    // re-read checks everything else but does not decode it a second time.
    return read_installed_package(target, /*decodeAtlas=*/false);
  });
}

Expected<PetPackageStore::ArchivePreview> PetPackageStore::preview_archive(const std::string& archive) {
  return withLock([&]() -> Expected<ArchivePreview> {
    // Unpacked in a staging folder of its own, like an installation (recovery clears leftovers).
    const std::string staging = newStagingPath();
    const TreeRemover cleanup{staging};
    if (auto r = extract_archive(archive, staging); !r) return fail(r.error());
    const std::string petPath = staging + "/pet.json";
    if (auto r = enforce_file_size(petPath, kPetJsonLimit, "pet.json"); !r) return fail(r.error());
    auto bytes = readFileBounded(petPath, kPetJsonLimit);
    if (!bytes) return fail("unable to read pet.json: " + bytes.error());
    auto manifest = parseManifest(*bytes);
    if (!manifest) return fail("invalid pet.json: " + manifest.error());
    if (auto r = validate_manifest(*manifest); !r) return fail(r.error());
    ArchivePreview preview;
    preview.manifest = std::move(*manifest);
    const std::string target = petsDir() + "/" + preview.manifest.id;
    if (exists(target)) {
      // The installed copy's own name; its id when that cannot be read.
      preview.installedName = preview.manifest.id;
      if (auto installed = readFileBounded(target + "/pet.json", kPetJsonLimit)) {
        if (auto old = parseManifest(*installed)) preview.installedName = old->name;
      }
    }
    return preview;
  });
}

Expected<std::vector<InstalledPetPackage>> PetPackageStore::list() const {
  auto shipped = shipped_package();
  if (!shipped) return fail(shipped.error());
  std::error_code ec;
  fs::directory_iterator pets(petsDir(), ec);
  if (ec) return fail("unable to list installed roles: " + systemError(ec));
  std::vector<InstalledPetPackage> installed;
  for (auto it = pets; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail("unable to inspect installed role: " + systemError(ec));
    const auto status = it->symlink_status(ec);
    if (ec) return fail("unable to inspect installed role type: " + systemError(ec));
    if (!fs::is_directory(status)) continue;  // plain files and symbolic links are not packages
    auto package = read_installed_package(it->path().string());
    if (!package) return fail(package.error());
    installed.push_back(std::move(*package));
  }
  if (ec) return fail("unable to inspect installed role: " + systemError(ec));
  auto key = [](const InstalledPetPackage& p) { return QString::fromStdString(p.name).toLower().toStdString(); };
  std::stable_sort(installed.begin(), installed.end(), [&](const auto& a, const auto& b) {
    const std::string ka = key(a), kb = key(b);
    return ka != kb ? ka < kb : a.id < b.id;
  });
  std::vector<InstalledPetPackage> all;
  all.reserve(installed.size() + 1);
  all.push_back(std::move(*shipped));
  for (auto& p : installed) all.push_back(std::move(p));
  return all;
}

Expected<void> PetPackageStore::delete_installed(const std::string& id) {
  if (id == kReservedPetId) return fail("built-in role cannot be deleted: " + id);
  if (!isValidPetId(id)) return fail("invalid role id for deletion: " + id);
  return withLock([&]() -> Expected<void> {
    const std::string target = petsDir() + "/" + id;
    struct stat link {};
    struct stat pointed {};
    const bool present = ::lstat(target.c_str(), &link) == 0;
    const bool isDir = present && S_ISDIR(link.st_mode);
    const bool linkToDir = present && S_ISLNK(link.st_mode) && ::stat(target.c_str(), &pointed) == 0 &&
                           S_ISDIR(pointed.st_mode);
    if (!isDir && !linkToDir) return fail("installed role does not exist: " + id);
    std::error_code ec;
    if (linkToDir) {
      fs::remove(target, ec);  // the link alone
    } else {
      fs::remove_all(target, ec);
    }
    if (ec) return fail("unable to delete installed role " + id + ": " + systemError(ec));
    return {};
  });
}

}  // namespace tibbly::core::packages
