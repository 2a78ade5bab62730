#include "ui/pet/load_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace tibbly::ui {

namespace {

constexpr size_t kMaxIdBytes = 256;  // package ids are at most 64 characters

// The id in a note; nothing for a missing, odd or oversized file (never blocks on a FIFO).
std::optional<std::string> readNote(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  char buffer[kMaxIdBytes];
  ssize_t got = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= static_cast<off_t>(kMaxIdBytes)) {
    got = ::read(fd, buffer, sizeof buffer);
  }
  ::close(fd);
  if (got <= 0) return std::nullopt;
  std::string id(buffer, static_cast<size_t>(got));
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  if (id.empty()) return std::nullopt;
  return id;
}

// Whole or not at all: a reader sees the old note or the new one.
void writeNote(const std::string& path, const std::string& id) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << id << '\n';
    if (!out.flush()) {
      std::remove(temporary.c_str());
      return;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) std::remove(temporary.c_str());
}

}  // namespace

std::optional<std::string> PetLoadGuard::takeOverLeftover() const {
  if (dir_.empty()) return std::nullopt;
  auto id = readNote(loadingPath());
  if (!id) return std::nullopt;
  writeNote(failedPath(), *id);
  std::remove(loadingPath().c_str());
  return id;
}

std::optional<std::string> PetLoadGuard::failedLastTime() const {
  if (dir_.empty()) return std::nullopt;
  return readNote(failedPath());
}

void PetLoadGuard::clearFailed() const {
  if (!dir_.empty()) std::remove(failedPath().c_str());
}

void PetLoadGuard::loading(const std::string& id) const {
  if (!dir_.empty()) writeNote(loadingPath(), id);
}

void PetLoadGuard::loaded() const {
  if (!dir_.empty()) std::remove(loadingPath().c_str());
}

}  // namespace tibbly::ui
