#include "shell/updater/install.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "shell/updater/install_tree.h"

namespace tibbly::updater {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxUnpackedBytes = 2ull << 30;

std::string systemError() { return std::strerror(errno); }

Expected<void> unpack(const std::string& archivePath, const std::string& into) {
  int error = 0;
  std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &error),
                                                         zip_discard);
  if (!archive) return fail("update archive is not a ZIP file");
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  std::string top;
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
    if (!raw) return fail("update archive has an unreadable entry");
    std::string name = raw;
    const bool isDir = !name.empty() && name.back() == '/';
    if (isDir) name.pop_back();
    if (!safeRelative(name)) return fail("update archive entry outside its folder: " + std::string(raw));
    const size_t slash = name.find('/');
    const std::string first = name.substr(0, slash);
    if (top.empty()) top = first;
    if (first != top) return fail("update archive must hold exactly one top-level folder");
    if (slash == std::string::npos) {
      if (!isDir) return fail("update archive must hold exactly one top-level folder");
      continue;
    }
    const std::string rel = name.substr(slash + 1);
    const fs::path out = fs::path(into) / rel;
    std::error_code ec;
    fs::create_directories(isDir ? out : out.parent_path(), ec);
    if (ec) return fail("unable to unpack the update: " + ec.message());
    if (isDir) continue;

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive.get(), static_cast<zip_uint64_t>(i), 0, &opsys, &attributes);
    mode_t mode = opsys == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : (S_IFREG | 0644);
    if ((mode & S_IFMT) == 0) mode |= S_IFREG;
    zip_stat_t st;
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) return fail("unreadable entry");
    total += st.size;
    if (total > kMaxUnpackedBytes) return fail("update archive is too large");
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> in(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0),
                                                          zip_fclose);
    if (!in) return fail("unable to read update entry: " + name);
    std::vector<char> data;
    data.reserve(static_cast<size_t>(st.size));
    char buffer[1 << 15];
    for (;;) {
      const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
      if (n < 0) return fail("damaged update entry: " + name);
      if (n == 0) break;
      data.insert(data.end(), buffer, buffer + n);
      if (data.size() > st.size) return fail("damaged update entry: " + name);
    }
    if (S_ISLNK(mode)) {
      const std::string target(data.begin(), data.end());
      // Links stay inside the bundle (frameworks use them); nothing points out of it.
      if (!safeRelative(target)) return fail("update archive link leads outside: " + name);
      if (::symlink(target.c_str(), out.c_str()) != 0) return fail("unable to unpack the update: " + systemError());
      continue;
    }
    if (!S_ISREG(mode)) return fail("update archive entry of an unsupported kind: " + name);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0755);
    if (fd < 0) return fail("unable to unpack the update: " + systemError());
    size_t written = 0;
    while (written < data.size()) {
      const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
      if (n < 0) {
        ::close(fd);
        return fail("unable to unpack the update: " + systemError());
      }
      written += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) return fail("unable to unpack the update: " + systemError());
  }
  if (top.empty()) return fail("update archive is empty");
  return {};
}

}  // namespace

// In one step where the system can; otherwise three renames.
Expected<void> exchangePaths(const std::string& a, const std::string& b) {
#ifdef __APPLE__
  if (::renamex_np(a.c_str(), b.c_str(), RENAME_SWAP) == 0) return {};
  if (errno != ENOTSUP && errno != EINVAL) return fail("unable to replace the program: " + systemError());
#endif
#ifdef SYS_renameat2
  if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), 2 /* RENAME_EXCHANGE */) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return fail("unable to replace the program: " + systemError());
#endif
  return exchangeByRenames(a, b);
}

Expected<void> exchangeByRenames(const std::string& a, const std::string& b) {
  const std::string aside = a + ".exchange";
  if (::rename(b.c_str(), aside.c_str()) != 0) return fail("unable to replace the program: " + systemError());
  if (::rename(a.c_str(), b.c_str()) != 0) {
    const std::string why = systemError();
    (void)::rename(aside.c_str(), b.c_str());
    return fail("unable to replace the program: " + why);
  }
  if (::rename(aside.c_str(), a.c_str()) != 0) return fail("unable to keep the previous program: " + systemError());
  return {};
}

std::string previousFolder(const std::string& target) {
  return fs::path(target).lexically_normal().string() + ".previous";
}

std::string scratchPattern(const std::string& target, const std::string& kind) {
  const fs::path t = fs::path(target).lexically_normal();
  return (t.parent_path() / ("." + t.filename().string() + "." + kind + "-XXXXXX")).string();
}

void removeLeftovers(const std::string& target) {
  const fs::path t = fs::path(target).lexically_normal();
  const std::string name = "." + t.filename().string() + ".";
  std::error_code ec;
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(t.parent_path(), ec)) {
    const std::string n = e.path().filename().string();
    if (n.rfind(name, 0) != 0) continue;
    const std::string rest = n.substr(name.size());
    for (const char* kind : {"download-", "update-", "old-"}) {
      if (rest.rfind(kind, 0) == 0 && rest.size() == std::strlen(kind) + 6) found.push_back(e.path());
    }
  }
  for (const auto& p : found) fs::remove_all(p, ec);
}

namespace {

// Moves `path` out of the way under a scratch name in one step, then removes it.
Expected<void> discard(const std::string& path, const std::string& target) {
  std::string aside = scratchPattern(target, "old");
  if (!::mkdtemp(aside.data())) return fail("unable to remove " + path + ": " + systemError());
  const std::string inside = aside + "/tree";
  if (::rename(path.c_str(), inside.c_str()) != 0) {
    const std::string why = systemError();
    ::rmdir(aside.c_str());
    return fail("unable to remove " + path + ": " + why);
  }
  std::error_code ec;
  fs::remove_all(aside, ec);
  return {};
}

}  // namespace

Expected<void> confirmUpdate(const std::string& target) {
  const std::string previous = previousFolder(target);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(previous, ec))) return {};
  return discard(previous, target);
}

Expected<void> rollBack(const std::string& target) {
  const std::string previous = previousFolder(target);
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(previous, ec))) return fail("no previous version to go back to");
  if (auto r = exchangePaths(previous, target); !r) return r;
  return discard(previous, target);  // now the failed version
}

Expected<void> installArchive(const std::string& archivePath, const std::string& targetFolder,
                              const InstallExpectation& expect, const ExchangeFn& exchange) {
  std::error_code ec;
  const fs::path target = fs::path(targetFolder).lexically_normal();
  if (!fs::is_directory(target, ec)) return fail("installed program folder not found: " + targetFolder);
  std::string pattern = scratchPattern(target.string(), "update");
  if (!::mkdtemp(pattern.data())) return fail("unable to prepare the update: " + systemError());
  const std::string staging = pattern;
  auto cleanup = [&] { fs::remove_all(staging, ec); };
  if (auto r = unpack(archivePath, staging); !r) {
    cleanup();
    return r;
  }
  ::chmod(staging.c_str(), 0755);
  if (auto r = verifyTree(staging, expect.version, expect.platform); !r) {
    cleanup();
    return fail(r.error());
  }
  // A predecessor kept from an earlier, confirmed update has no use any more.
  if (auto r = confirmUpdate(target.string()); !r) {
    cleanup();
    return r;
  }
  if (auto r = exchange(staging, target.string()); !r) {
    cleanup();
    return r;
  }
  // The staging folder now holds the old program: kept until the new one has shown its pet.
  if (::rename(staging.c_str(), previousFolder(target.string()).c_str()) != 0) cleanup();
  return {};
}

}  // namespace tibbly::updater
