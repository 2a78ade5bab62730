#include "shell/files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "shell/files/bounded_read.h"

namespace tibbly::files {

namespace {

std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int syncToDisk(int fd) {
#ifdef __APPLE__
  // fsync only reaches the drive's cache on macOS.
  if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  return ::fsync(fd);
}

}  // namespace

std::string osError(int err) { return std::strerror(err) + std::string(" (os error ") + std::to_string(err) + ")"; }

Expected<void> writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
  const std::string folder = folderOf(path);
  std::string temp = folder + "/." + nameOf(path) + ".tmp-XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return fail("unable to create a temporary file in " + folder + ": " + osError(errno));
  temp = name.data();
  auto abandon = [&](const std::string& what) -> Expected<void> {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return fail("unable to " + what + ": " + osError(err));
  };
  if (::fchmod(fd, mode) != 0) return abandon("set the permissions of " + temp);
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon("write " + temp);
    }
    done += static_cast<size_t>(n);
  }
  if (syncToDisk(fd) != 0) return abandon("sync " + temp);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail("unable to write " + temp + ": " + osError(err));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail("unable to replace " + path + ": " + osError(err));
  }
  // The rename itself is durable only once the folder is synced.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fail("unable to open " + folder + " to sync it: " + osError(errno));
  const int rc = syncToDisk(dir);
  const int err = errno;
  ::close(dir);
  if (rc != 0) return fail("unable to sync " + folder + ": " + osError(err));
  return {};
}

Expected<std::optional<std::string>> readFileIfExists(const std::string& path, uint64_t limit, bool* tooLarge) {
  auto bytes = readFileBounded(path, limit, tooLarge);
  if (bytes) return std::optional<std::string>{std::move(*bytes)};
  if (bytes.error() == osError(ENOENT)) return std::optional<std::string>{};
  return fail("unable to read " + path + ": " + bytes.error());
}

Expected<void> createDirectories(const std::string& path, mode_t mode) {
  if (path.empty()) return fail("unable to create a folder with an empty name");
  for (size_t pos = 1;; ++pos) {
    pos = path.find('/', pos);
    const std::string prefix = path.substr(0, pos);
    if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
      return fail("unable to create " + prefix + ": " + osError(errno));
    }
    if (pos == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail("unable to create " + path + ": " + osError(errno));
  if (!S_ISDIR(st.st_mode)) return fail("unable to create " + path + ": " + osError(ENOTDIR));
  return {};
}

}  // namespace tibbly::files
