#include "ui/pet/atlas_loader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QResource>
#include <QUrl>
#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <tuple>

#include "shell/image/png_reader.h"
#include "shell/memory/freed_memory.h"
#include "ui/shared/asset_scope.h"

namespace tibbly::ui {

namespace {

constexpr const char* kShippedPrefix = "/pets/cat-demo/runtime/";

// The shipped atlas is read out of the program's own file, whose pages would then stay with the
// process. Once a load is done with it they go back: the page cache keeps them, and a later read
// brings them in again.
class ResourcePagesBack {
 public:
  explicit ResourcePagesBack(const std::string& path) : path_(path) {}
  ResourcePagesBack(const ResourcePagesBack&) = delete;
  ResourcePagesBack& operator=(const ResourcePagesBack&) = delete;
  ~ResourcePagesBack() {
    if (path_.rfind(":/", 0) != 0) return;
    const QResource resource(QString::fromStdString(path_));
    if (!resource.isValid() || !resource.data() || resource.size() <= 0) return;
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(resource.data());
    const uintptr_t end = begin + static_cast<uintptr_t>(resource.size());
    // Whole pages inside the resource only: read-only data of the program file, so dropping them
    // loses nothing.
    const uintptr_t from = (begin + page - 1) / page * page, to = end / page * page;
    if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  }

 private:
  std::string path_;
};

// A frame being assembled while its rows stream past: premultiplied pixels at frame resolution,
// its hit mask and the bounds of its visible pixels, all filled in one pass over each row.
struct Pending {
  std::vector<std::string> names;  // every used name that points at this rectangle
  AtlasRect rect;
  QImage full = {};
  LoadedFrame frame = {};
  int minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;

  // False when the memory for the frame is not there (QImage answers that with a null image).
  bool start() {
    full = QImage(static_cast<int>(rect.w), static_cast<int>(rect.h), QImage::Format_ARGB32_Premultiplied);
    frame.width = rect.w;
    frame.height = rect.h;
    frame.mask.assign((static_cast<size_t>(rect.w) * rect.h + 7) / 8, 0);
    return !full.isNull();
  }

  void takeRow(uint32_t y, const unsigned char* rgba) {
    auto* out = reinterpret_cast<uint32_t*>(full.scanLine(static_cast<int>(y)));
    const size_t rowBit = static_cast<size_t>(y) * rect.w;
    uint8_t* bits = frame.mask.writable();
    int first = -1, last = -1;
    for (uint32_t x = 0; x < rect.w; ++x, rgba += 4) {
      const uint32_t a = rgba[3];
      if (a == 0) {
        out[x] = 0;
        continue;
      }
      if (first < 0) first = static_cast<int>(x);
      last = static_cast<int>(x);
      if (a == 255) {
        out[x] = 0xFF000000u | (uint32_t{rgba[0]} << 16) | (uint32_t{rgba[1]} << 8) | rgba[2];
      } else {
        // Premultiply, rounding like Qt does.
        auto mul = [a](uint32_t c) { const uint32_t t = c * a + 128; return (t + (t >> 8)) >> 8; };
        out[x] = (a << 24) | (mul(rgba[0]) << 16) | (mul(rgba[1]) << 8) | mul(rgba[2]);
      }
      if (a > kHitAlphaThreshold) bits[(rowBit + x) / 8] |= static_cast<uint8_t>(1u << ((rowBit + x) % 8));
    }
    if (first >= 0) {
      minX = std::min(minX, first);
      maxX = std::max(maxX, last);
      minY = std::min(minY, static_cast<int>(y));
      maxY = static_cast<int>(y);
    }
  }

  LoadedFrame finish(double scale) {
    if (maxX >= 0) {
      // Trim to the visible pixels, then scale onto whole display pixels.
      const int sx = minX, sy = minY, sw = maxX - minX + 1, sh = maxY - minY + 1;
      frame.offset = QPoint(static_cast<int>(std::floor(sx * scale)), static_cast<int>(std::floor(sy * scale)));
      const int dw = std::max(1, static_cast<int>(std::ceil((sx + sw) * scale)) - frame.offset.x());
      const int dh = std::max(1, static_cast<int>(std::ceil((sy + sh) * scale)) - frame.offset.y());
      // 3 bytes a pixel (RGB565 with 8-bit alpha): a quarter less memory than ARGB32, and the
      // flat colours of pet art lose nothing visible.
      frame.image = full.copy(sx, sy, sw, sh)
                        .scaled(dw, dh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB8565_Premultiplied);
      if (frame.image.isNull()) throw std::bad_alloc();
    }
    full = QImage();
    return std::move(frame);
  }
};

}  // namespace

size_t LoadedAtlas::bytes() const {
  size_t total = 0;
  std::set<const void*> counted;
  for (const auto& [name, f] : frames) {
    if (f.mask.data() && !counted.insert(f.mask.data()).second) continue;  // an alias of a frame counted
    total += static_cast<size_t>(f.image.sizeInBytes()) + f.mask.size();
  }
  return total;
}

uint64_t atlasLoadBytes(const std::vector<AtlasRect>& distinct, double scale) {
  // In doubles: a hostile scale or rectangle must saturate, not wrap.
  auto displayEdge = [scale](uint32_t n) { return std::ceil(n * scale) + 1; };
  double kept = 0, largestDisplay = 0, largestFull = 0;
  std::vector<std::pair<uint64_t, double>> rows;  // row where a rectangle starts (+) or is done (-)
  rows.reserve(distinct.size() * 2);
  for (const AtlasRect& r : distinct) {
    const double full = static_cast<double>(r.w) * r.h * 4;
    const double display = displayEdge(r.w) * displayEdge(r.h);  // before trimming: an upper bound
    kept += display * 3 + std::ceil(static_cast<double>(r.w) * r.h / 8);
    largestDisplay = std::max(largestDisplay, display);
    largestFull = std::max(largestFull, full);
    rows.emplace_back(r.y, full);
    rows.emplace_back(uint64_t{r.y} + r.h, -full);
  }
  // Full-resolution rows of the rectangles being cut at once, at the busiest row.
  std::sort(rows.begin(), rows.end());
  double streaming = 0, peak = 0;
  for (const auto& [row, change] : rows) peak = std::max(peak, streaming += change);
  // The frames kept, and once more as the cache entry written (or read) beside them; one frame
  // being finished (trimmed and scaled copies in 32-bit pixels); the canvas's 16 converted frames.
  const double total = 2 * kept + peak + largestFull + largestDisplay * 4 + 16 * largestDisplay * 4;
  return total >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(total);
}

Expected<std::string> AtlasSources::resolve(const std::string& url) const {
  if (url.rfind(kShippedPrefix, 0) == 0) {
    const std::string rest = url.substr(std::string(kShippedPrefix).size());
    if (rest.empty() || rest.find('/') != std::string::npos || rest.find("..") != std::string::npos) {
      return fail("not a shipped package file: " + url);
    }
    return shippedRoot_ + "/" + rest;
  }
  const QUrl u(QString::fromStdString(url));
  auto path = u.isLocalFile() ? pathInAssetScope(appDataDir_, u.toLocalFile()) : std::nullopt;
  if (!path) return fail("atlas URL outside the allowed places: " + url);
  return path->toStdString();
}

bool openRegularFile(QFile& file, const std::string& path, uint64_t limit, std::string& reason) {
  if (path.rfind(":/", 0) == 0) {
    file.setFileName(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
      reason = file.errorString().toStdString();
      return false;
    }
  } else {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      reason = std::strerror(errno);
      return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      reason = "not a regular file";
      return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
      ::close(fd);
      reason = file.errorString().toStdString();
      return false;
    }
  }
  if (static_cast<uint64_t>(file.size()) > limit) {
    file.close();
    reason = "larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  return true;
}

Expected<std::string> AtlasSources::read(const std::string& url, uint64_t limit) const {
  auto path = resolve(url);
  if (!path) return fail(path.error());
  QFile file;
  std::string reason;
  if (!openRegularFile(file, *path, limit, reason)) return fail(reason.rfind("larger than", 0) == 0 ? reason : "404");
  const QByteArray bytes = file.read(static_cast<qint64>(limit) + 1);
  if (static_cast<uint64_t>(bytes.size()) > limit) return fail("larger than " + std::to_string(limit) + " bytes");
  return bytes.toStdString();
}

Expected<LoadedAtlas> loadAtlas(const std::string& pngPath, const PetManifest& manifest, const Atlas& atlas, double scale,
                                const std::string& earlyState, const std::function<void(const LoadedAtlas&)>& onEarly) {
  if (!(scale > 0) || !std::isfinite(scale)) return fail("invalid display scale");
  QFile file;
  std::string reason;
  // The package format's atlas.png size limit, with room for the shipped atlas.
  if (!openRegularFile(file, pngPath, uint64_t{199229440} * 2, reason)) return fail("unable to open " + pngPath + ": " + reason);
  const ResourcePagesBack pagesBack(pngPath);  // on every way out, success or not

  // Only frames that some state plays, one per distinct rectangle; sorted by their first row.
  std::set<std::string> used;
  for (const auto& [state, animation] : manifest.states) used.insert(animation.frames.begin(), animation.frames.end());
  std::vector<Pending> waiting;
  std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>, size_t> byRect;
  for (const auto& name : used) {
    auto it = atlas.frames.find(name);
    if (it == atlas.frames.end()) return fail("missing atlas frame: " + name);
    const AtlasRect& r = it->second.frame;
    if (r.w == 0 || r.h == 0) return fail("atlas frame " + name + " has no pixels");
    auto [at, added] = byRect.try_emplace({r.x, r.y, r.w, r.h}, waiting.size());
    if (added) waiting.push_back({{}, r});
    waiting[at->second].names.push_back(name);
  }
  std::sort(waiting.begin(), waiting.end(), [](const Pending& a, const Pending& b) { return a.rect.y < b.rect.y; });
  {
    std::vector<AtlasRect> distinct;
    distinct.reserve(waiting.size());
    for (const auto& p : waiting) distinct.push_back(p.rect);
    const uint64_t needed = atlasLoadBytes(distinct, scale);
    if (needed > kAtlasLoadBudgetBytes) {
      return fail("atlas needs " + std::to_string(needed >> 20) + " MiB to load its " + std::to_string(distinct.size()) +
                  " distinct frames at this size, more than the " + std::to_string(kAtlasLoadBudgetBytes >> 20) +
                  " MiB allowed");
    }
  }

  image::PngReader reader([&file](void* buffer, size_t n) {
    const qint64 got = file.read(static_cast<char*>(buffer), static_cast<qint64>(n));
    return got < 0 ? size_t{0} : static_cast<size_t>(got);
  });
  auto size = reader.readHeader();
  if (!size) return fail("invalid atlas image: " + size.error());
  for (const auto& p : waiting) {
    if (uint64_t{p.rect.x} + p.rect.w > size->width || uint64_t{p.rect.y} + p.rect.h > size->height) {
      return fail("atlas frame " + p.names.front() + " is outside atlas image");
    }
  }

  LoadedAtlas out;
  out.scale = scale;
  std::vector<std::string> early;
  if (auto it = manifest.states.find(earlyState); onEarly && it != manifest.states.end()) early = it->second.frames;
  auto earlyReady = [&] {
    return std::all_of(early.begin(), early.end(), [&](const std::string& f) { return out.frames.count(f) > 0; });
  };
  size_t next = 0;                      // first frame of `waiting` not started yet
  std::vector<Pending> active;          // frames whose rows are streaming now
  auto sink = [&](uint32_t y, const unsigned char* row) {
    while (next < waiting.size() && waiting[next].rect.y == y) {
      active.push_back(std::move(waiting[next++]));
      if (!active.back().start()) throw std::bad_alloc();
    }
    for (auto it = active.begin(); it != active.end();) {
      it->takeRow(y - it->rect.y, row + static_cast<size_t>(it->rect.x) * 4);
      if (y + 1 == it->rect.y + it->rect.h) {
        const LoadedFrame cut = it->finish(scale);
        for (const auto& name : it->names) out.frames[name] = cut;  // shares the image and the mask
        it = active.erase(it);  // its full-resolution rows are freed here
        if (!early.empty() && earlyReady()) {
          onEarly(out);
          early.clear();
        }
      } else {
        ++it;
      }
    }
  };
  try {
    if (auto r = reader.decodeRest(sink); !r) return fail("invalid atlas image: " + r.error());
  } catch (const std::bad_alloc&) {
    return fail("not enough memory to load the atlas");
  }
  memory::returnFreedMemory();  // hand the decoding buffers back to the system instead of keeping them resident
  return out;
}

}  // namespace tibbly::ui
