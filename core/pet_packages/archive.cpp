#include "core/pet_packages/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "core/pet_packages/file_io.h"
#include "core/pet_packages/system_error.h"
#include "core/pet_packages/validation.h"

namespace tibbly::core::packages {

namespace {


struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

struct ZipCloser {
  void operator()(zip_t* z) const {
    if (z) zip_discard(z);
  }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const {
    if (f) zip_fclose(f);
  }
};

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t le32(const unsigned char* p) { return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16); }

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint64_t kZip64LocatorSize = 20;

// Phase 1: the end-of-central-directory record, read by hand before any ZIP reader. On success the
// archive stays open in `f` for phase 2, so both phases read the very file whose size was checked.
Expected<void> checkFooter(const std::string& archive, Fd& f) {
  struct stat st {};
  if (::stat(archive.c_str(), &st) != 0) return fail("unable to inspect role package: " + systemError(errno));
  if (static_cast<uint64_t>(st.st_size) > kArchiveLimit) {
    return fail("role package is too large: " + std::to_string(st.st_size) + " bytes");
  }
  // A FIFO would block here (with the store's lock held): refused before anything is read.
  auto opened = openRegularForReading(archive);
  if (!opened) return fail("unable to open role package: " + opened.error());
  f.fd = *opened;
  if (::fstat(f.fd, &st) != 0) return fail("unable to inspect role package: " + systemError(errno));
  // The name may point at another file by now: what counts is the one that is open.
  if (static_cast<uint64_t>(st.st_size) > kArchiveLimit) {
    return fail("role package is too large: " + std::to_string(st.st_size) + " bytes");
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  const uint64_t n = std::min(size, kFooterWindow);
  // A few bytes more in front of the window: where a ZIP64 locator would stand before a record
  // at the window's very start.
  const uint64_t before = std::min(size - n, kZip64LocatorSize);
  if (::lseek(f.fd, static_cast<off_t>(size - n - before), SEEK_SET) < 0) {
    return fail("unable to seek role package: " + systemError(errno));
  }
  std::vector<unsigned char> bytes(before + n);
  const unsigned char* tail = bytes.data() + before;
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t r = ::read(f.fd, bytes.data() + got, bytes.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail("unable to read role package footer: " + systemError(errno));
    if (r == 0) return fail("unable to read role package footer: " + systemError(EIO));
    got += static_cast<size_t>(r);
  }
  if (n < 4) return fail("role package ZIP footer is missing");
  size_t sig = SIZE_MAX;
  for (size_t i = n - 4 + 1; i-- > 0;) {
    if (le32(&tail[i]) == kEndSignature) {
      sig = i;
      break;
    }
  }
  if (sig == SIZE_MAX) return fail("role package ZIP footer is missing");
  if (n - sig < 22) return fail("role package ZIP footer is truncated");
  const uint16_t onDisk = le16(&tail[sig + 8]);
  const uint16_t total = le16(&tail[sig + 10]);
  if (onDisk != total || total == 0xFFFF) return fail("multi-disk and ZIP64 role packages are not supported");
  if (total != 3) return fail("role package declares " + std::to_string(total) + " entries, expected 3");

  // The count above is only worth something when this record is the one every ZIP reader uses. A
  // record hidden in the archive comment could otherwise vouch for a directory of a million
  // entries behind it. So: no other record a reader could take in the footer window (one whose
  // directory lies in the file before it), and the directory ends right where this record starts.
  const uint64_t windowStart = size - n;
  // A ZIP64 locator right before any record makes readers take their counts and offsets from the
  // ZIP64 record instead, where none of the checks here look.
  for (size_t i = sig + 1; i-- > 0;) {
    if (le32(&tail[i]) != kEndSignature || i + before < kZip64LocatorSize) continue;
    if (le32(&tail[i] - kZip64LocatorSize) == kZip64LocatorSignature) {
      return fail("multi-disk and ZIP64 role packages are not supported");
    }
  }
  for (size_t i = sig; i-- > 0;) {
    if (i + 22 > n || le32(&tail[i]) != kEndSignature) continue;
    const uint64_t otherEnd = uint64_t{le32(&tail[i + 16])} + le32(&tail[i + 12]);
    if (otherEnd <= windowStart + i) {
      return fail("invalid role package ZIP: more than one end of central directory record");
    }
  }
  const uint64_t directoryEnd = uint64_t{le32(&tail[sig + 16])} + le32(&tail[sig + 12]);
  if (directoryEnd != windowStart + sig) {
    return fail("invalid role package ZIP: the central directory does not end where the end record says");
  }
  return {};
}

// Splits a stored name into path parts the way a path library reads them: empty parts and
// interior "." parts vanish, a leading "." stays.
std::vector<std::string> pathParts(const std::string& name) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (!part.empty() && !(part == "." && !parts.empty())) parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

bool isSafeRelative(const std::string& name) {
  if (name.find('\0') != std::string::npos || (!name.empty() && name[0] == '/')) return false;
  int depth = 0;
  for (const auto& part : pathParts(name)) {
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (part != ".") {
      ++depth;
    }
  }
  return true;
}

bool isValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    int len;
    char32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c >> 5) == 6) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c >> 4) == 14) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c >> 3) == 30) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (int k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 2) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

std::string zipError(zip_t* za) { return zip_strerror(za); }

std::string zipErrorText(int code) {
  zip_error_t ze;
  zip_error_init_with_code(&ze, code);
  std::string text = zip_error_strerror(&ze);
  zip_error_fini(&ze);
  return text;
}

bool preadAll(int fd, unsigned char* buffer, size_t n, uint64_t offset) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, buffer + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

// The stored names as the central directory holds them, in its order. The ZIP reader hands names
// over as C strings, which end at the first NUL: "pet.json\0/../x" would read as "pet.json".
// The walk also checks names flagged as UTF-8 first: the reader refuses a whole archive as
// "inconsistent" for one that is not, and the precise message is better. Anything this walk cannot
// make sense of is left to the reader to report (the names then come from the reader).
Expected<std::vector<std::string>> storedNames(int fd) {
  std::vector<std::string> names;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return names;
  const auto size = static_cast<uint64_t>(st.st_size);
  const uint64_t n = std::min(size, kFooterWindow);
  std::vector<unsigned char> tail(n);
  if (n < 22 || !preadAll(fd, tail.data(), n, size - n)) return names;
  size_t sig = SIZE_MAX;
  for (size_t i = n - 22 + 1; i-- > 0;) {
    if (le32(&tail[i]) == kEndSignature) {
      sig = i;
      break;
    }
  }
  if (sig == SIZE_MAX) return names;
  const uint64_t cdSize = le32(&tail[sig + 12]);
  const uint64_t cdOffset = le32(&tail[sig + 16]);
  // Three entries of at most 46 + 3 × 65,535 bytes each.
  if (cdSize > 3 * (46 + 3 * 65535ull) || cdOffset + cdSize > size) return names;
  std::vector<unsigned char> cd(cdSize);
  if (!preadAll(fd, cd.data(), cd.size(), cdOffset)) return names;
  for (size_t pos = 0; pos + 46 <= cd.size();) {
    if (le32(&cd[pos]) != 0x02014b50) return std::vector<std::string>{};
    const uint16_t flags = le16(&cd[pos + 8]);
    const size_t nameLength = le16(&cd[pos + 28]);
    const size_t rest = nameLength + le16(&cd[pos + 30]) + le16(&cd[pos + 32]);
    if (pos + 46 + rest > cd.size()) return std::vector<std::string>{};
    std::string name(reinterpret_cast<const char*>(&cd[pos + 46]), nameLength);
    if ((flags & 0x0800) && !isValidUtf8(name)) return fail("ZIP file name must be valid UTF-8");
    names.push_back(std::move(name));
    pos += 46 + rest;
  }
  return names;
}

// A stored name in a message: a NUL shows as "\0" rather than cutting the text short.
std::string shownName(const std::string& name) {
  std::string out;
  for (const char c : name) out += c == '\0' ? std::string("\\0") : std::string(1, c);
  return out;
}

}  // namespace

uint64_t file_limit(const std::string& name) {
  if (name == "pet.json") return kPetJsonLimit;
  if (name == "atlas.json") return kAtlasJsonLimit;
  if (name == "atlas.png") return kAtlasPngLimit;
  return 0;
}

Expected<void> extract_archive(const std::string& archive, const std::string& staging) {
  Fd f;
  if (auto r = checkFooter(archive, f); !r) return r;

  // Phase 2, on the descriptor phase 1 checked.
  auto stored = storedNames(f.fd);
  if (!stored) return fail(stored.error());
  int err = 0;
  std::unique_ptr<zip_t, ZipCloser> za(zip_fdopen(f.fd, ZIP_RDONLY, &err));
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string text = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return fail("invalid role package ZIP: " + text);
  }
  f.fd = -1;  // owned by libzip now

  const zip_int64_t count = zip_get_num_entries(za.get(), 0);
  if (count != 3) return fail("role package must contain exactly 3 files");

  std::error_code ec;
  std::filesystem::create_directories(staging, ec);  // 0777 before the umask
  if (ec) return fail("unable to create staging directory: " + systemError(ec.value()));

  std::set<std::string> seen;
  uint64_t declaredTotal = 0;
  uint64_t extractedTotal = 0;
  std::vector<char> buffer(kCopyBuffer);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0) {
      return fail("unable to inspect ZIP entry " + std::to_string(i) + ": " + zipError(za.get()));
    }
    const std::string name = static_cast<size_t>(i) < stored->size() ? (*stored)[static_cast<size_t>(i)]
                             : (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      return fail("encrypted ZIP entry is not allowed: " + shownName(name));
    }
    if (!isSafeRelative(name)) return fail("unsafe ZIP path: " + shownName(name));
    const auto parts = pathParts(name);
    if (parts.size() != 1 || parts[0] == "." || parts[0] == "..") return fail("nested ZIP path is not allowed: " + name);
    if (!isValidUtf8(name)) return fail("ZIP file name must be valid UTF-8");
    const std::string& file = parts[0];
    if (file != "pet.json" && file != "atlas.json" && file != "atlas.png") {
      return fail("unexpected file in role package: " + file);
    }
    if (!seen.insert(file).second) return fail("duplicate file in role package: " + file);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    bool regular = name.back() != '/';
    if (zip_file_get_external_attributes(za.get(), static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX) {
      // Archivers that store permissions only leave the type bits 0: a plain file.
      const mode_t type = (attributes >> 16) & S_IFMT;
      if (type != 0 && type != S_IFREG) regular = false;
    }
    if (!regular) return fail("ZIP entry must be a regular file: " + file);
    const uint64_t declared = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    if (declared > file_limit(file)) return fail(file + " exceeds its size limit");
    declaredTotal += declared;
    if (declaredTotal > kExtractedLimit) return fail("role package extracted size exceeds limit");
    // Only what the format allows; the reader would also inflate bzip2, xz or zstd.
    const uint16_t method = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : ZIP_CM_STORE;
    if (method != ZIP_CM_STORE && method != ZIP_CM_DEFLATE) {
      return fail("unable to extract " + file + ": " + zipErrorText(ZIP_ER_COMPNOTSUPP));
    }

    const std::string target = staging + "/" + file;
    Fd out;
    out.fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (out.fd < 0) return fail("unable to create staged " + file + ": " + systemError(errno));
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(za.get(), static_cast<zip_uint64_t>(i), 0));
    if (!in) return fail("unable to extract " + file + ": " + zipError(za.get()));
    uint64_t written = 0;
    for (;;) {
      const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
      if (n < 0) return fail("unable to extract " + file + ": " + zip_file_strerror(in.get()));
      if (n == 0) break;
      written += static_cast<uint64_t>(n);
      extractedTotal += static_cast<uint64_t>(n);
      if (written > file_limit(file) || extractedTotal > kExtractedLimit) {
        return fail("actual extracted bytes exceed limits at " + file);
      }
      for (zip_int64_t off = 0; off < n;) {
        const ssize_t w = ::write(out.fd, buffer.data() + off, static_cast<size_t>(n - off));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return fail("unable to write staged " + file + ": " + systemError(errno));
        off += w;
      }
    }
    if (auto r = syncFd(out.fd); !r) return fail("unable to sync staged " + file + ": " + r.error());
  }
  if (seen.size() != 3) return fail("role package is missing required files");
  return {};
}

}  // namespace tibbly::core::packages
