#include "shell/updater/install_tree.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "format/json.h"

namespace tibbly::updater {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxManifestBytes = 4u << 20;

std::string withoutLeadingV(const std::string& v) {
  const size_t start = v.find_first_not_of('v');
  return start == std::string::npos ? std::string() : v.substr(start);
}

bool hexDigest(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Expected<std::string> sha256File(const fs::path& path) {
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return fail("unable to read " + path.string());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return fail("SHA-256 unavailable");
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
    if (n > 0) EVP_DigestUpdate(ctx.get(), buffer.data(), n);
    if (n < buffer.size()) {
      if (std::ferror(file.get())) return fail("unable to read " + path.string());
      break;
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return fail("SHA-256 failed");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

std::string readSmallFile(const fs::path& path, uint64_t limit, bool& ok) {
  ok = false;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size > limit) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  ok = true;
  return s.str();
}

}  // namespace

bool safeRelative(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find('/', start);
    const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

std::string normaliseCpu(const std::string& machine) {
  if (machine == "amd64" || machine == "x64") return "x86_64";
  if (machine == "arm64") return "aarch64";
  if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686") return "i686";
  return machine;
}

std::string currentPlatform() {
  struct utsname u {};
  std::string machine = ::uname(&u) == 0 ? u.machine : "unknown";
#ifdef __APPLE__
  return "darwin-" + std::string(normaliseCpu(machine) == "aarch64" ? "aarch64" : normaliseCpu(machine));
#else
  return "linux-" + normaliseCpu(machine);
#endif
}

Expected<InstallManifest> parseManifest(const std::string& text) {
  const Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return fail("install manifest is not a JSON object");
  InstallManifest m;
  if (!j.contains("version") || !j["version"].is_string()) return fail("install manifest has no version");
  if (!j.contains("platform") || !j["platform"].is_string()) return fail("install manifest has no platform");
  if (!j.contains("files") || !j["files"].is_object()) return fail("install manifest has no file list");
  m.version = j["version"].get<std::string>();
  m.platform = j["platform"].get<std::string>();
  for (const auto& [path, hash] : j["files"].items()) {
    if (!safeRelative(path) || path == kManifestName) return fail("install manifest lists an invalid path: " + path);
    if (!hash.is_string() || !hexDigest(hash.get<std::string>())) {
      return fail("install manifest has an invalid SHA-256 for " + path);
    }
    m.files[path] = hash.get<std::string>();
  }
  return m;
}

Expected<InstallManifest> readManifest(const std::string& folder) {
  bool ok = false;
  const std::string text = readSmallFile(fs::path(folder) / kManifestName, kMaxManifestBytes, ok);
  if (!ok) return fail(std::string("no readable ") + kManifestName + " in " + folder);
  return parseManifest(text);
}

Expected<InstallManifest> verifyTree(const std::string& folder, const std::string& version, const std::string& platform) {
#ifdef __APPLE__
  // A signed app bundle cannot carry a file list at its top without breaking its seal: there the
  // archive's signature and the bundle's own code signature vouch for its contents.
  struct stat bundled {};
  if (::stat((std::filesystem::path(folder) / kProgramPath).c_str(), &bundled) != 0 || !(bundled.st_mode & S_IXUSR)) {
    return fail(std::string("update program is not executable: ") + kProgramPath);
  }
  return InstallManifest{version, platform, {}};
#endif
  auto manifest = readManifest(folder);
  if (!manifest) return fail("update has no valid install manifest: " + manifest.error());
  if (withoutLeadingV(manifest->version) != withoutLeadingV(version)) {
    return fail("update is version " + manifest->version + ", not the offered " + version);
  }
  if (manifest->platform != platform) {
    return fail("update is for " + manifest->platform + ", not for this machine (" + platform + ")");
  }
  const fs::path root(folder);
  for (const auto& [path, hash] : manifest->files) {
    struct stat st {};
    if (::lstat((root / path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return fail("update file missing or not a plain file: " + path);
    }
    auto actual = sha256File(root / path);
    if (!actual) return fail(actual.error());
    if (*actual != hash) return fail("update file does not match its manifest: " + path);
  }
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
    const std::string rel = fs::relative(it->path(), root).generic_string();
    if (rel == kManifestName) continue;
    if (!manifest->files.count(rel)) return fail("update holds a file its manifest does not list: " + rel);
  }
  if (ec) return fail("unable to read the update: " + ec.message());
  if (!manifest->files.count(kProgramPath)) return fail(std::string("update has no program ") + kProgramPath);
  struct stat program {};
  if (::stat((root / kProgramPath).c_str(), &program) != 0 || !(program.st_mode & S_IXUSR)) {
    return fail(std::string("update program is not executable: ") + kProgramPath);
  }
  return manifest;
}

Installation classifyInstall(const std::string& executable, const std::string& packageFiles) {
  const fs::path exe = fs::path(executable).lexically_normal();
  const fs::path bin = exe.parent_path();
  const fs::path prefix = bin.parent_path();
  std::istringstream lines(packageFiles);
  for (std::string line; std::getline(lines, line);) {
    if (line == exe.string()) {
      return {InstallKind::SystemManaged, "", "installed by the system's package manager"};
    }
  }
  // /usr/… itself, or a copy of that layout (a package unpacked somewhere else).
  if (exe.string().rfind("/usr/", 0) == 0 || (bin.filename() == "bin" && prefix.filename() == "usr")) {
    return {InstallKind::SystemManaged, "", "installed below a system prefix"};
  }
  if (bin.filename() == "bin" && readManifest(prefix.string())) {
    return {InstallKind::SelfContained, prefix.string(), ""};
  }
  return {InstallKind::Unsupported, "", "this copy of Tibbly is not a self-contained release folder"};
}

Installation currentInstallation(const std::string& executable) {
  std::string lists;
  bool ok = false;
  lists = readSmallFile("/var/lib/dpkg/info/tibbly.list", 1u << 20, ok);
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(executable, ec);
  return classifyInstall(ec ? executable : resolved.string(), lists);
}

const char* installKindName(InstallKind kind) {
  switch (kind) {
    case InstallKind::SystemManaged: return "system";
    case InstallKind::SelfContained: return "self";
    case InstallKind::Unsupported: return "none";
  }
  return "none";
}

}  // namespace tibbly::updater
