#include "ui/pet/atlas_loader.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QFile>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

#include "shell/image/png_reader.h"
#include "ui/shared/asset_scope.h"

namespace tibbly::ui {

namespace {

constexpr const char* kShippedPrefix = "/pets/cat-demo/runtime/";

// A frame being assembled while its rows stream past: premultiplied pixels at frame resolution,
// its hit mask and the bounds of its visible pixels, all filled in one pass over each row.
struct Pending {
  std::string name;
  AtlasRect rect;
  QImage full = {};
  LoadedFrame frame = {};
  int minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;

  void start() {
    full = QImage(static_cast<int>(rect.w), static_cast<int>(rect.h), QImage::Format_ARGB32_Premultiplied);
    frame.width = rect.w;
    frame.height = rect.h;
    frame.mask.assign((static_cast<size_t>(rect.w) * rect.h + 7) / 8, 0);
  }

  void takeRow(uint32_t y, const unsigned char* rgba) {
    auto* out = reinterpret_cast<uint32_t*>(full.scanLine(static_cast<int>(y)));
    const size_t rowBit = static_cast<size_t>(y) * rect.w;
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
      if (a > kHitAlphaThreshold) frame.mask[(rowBit + x) / 8] |= static_cast<uint8_t>(1u << ((rowBit + x) % 8));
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
    }
    full = QImage();
    return std::move(frame);
  }
};

}  // namespace

size_t LoadedAtlas::bytes() const {
  size_t total = 0;
  for (const auto& [name, f] : frames) total += static_cast<size_t>(f.image.sizeInBytes()) + f.mask.size();
  return total;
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

Expected<std::string> AtlasSources::read(const std::string& url) const {
  auto path = resolve(url);
  if (!path) return fail(path.error());
  QFile file(QString::fromStdString(*path));
  if (!file.open(QIODevice::ReadOnly)) return fail("404");
  return file.readAll().toStdString();
}

Expected<LoadedAtlas> loadAtlas(const std::string& pngPath, const PetManifest& manifest, const Atlas& atlas, double scale,
                                const std::string& earlyState, const std::function<void(const LoadedAtlas&)>& onEarly) {
  if (!(scale > 0) || !std::isfinite(scale)) return fail("invalid display scale");
  QFile file(QString::fromStdString(pngPath));
  if (!file.open(QIODevice::ReadOnly)) return fail("unable to open " + pngPath + ": " + file.errorString().toStdString());

  // Only frames that some state plays; sorted by their first row.
  std::set<std::string> used;
  for (const auto& [state, animation] : manifest.states) used.insert(animation.frames.begin(), animation.frames.end());
  std::vector<Pending> waiting;
  for (const auto& name : used) {
    auto it = atlas.frames.find(name);
    if (it == atlas.frames.end()) return fail("missing atlas frame: " + name);
    waiting.push_back({name, it->second.frame, {}});
  }
  std::sort(waiting.begin(), waiting.end(), [](const Pending& a, const Pending& b) { return a.rect.y < b.rect.y; });

  image::PngReader reader([&file](void* buffer, size_t n) {
    const qint64 got = file.read(static_cast<char*>(buffer), static_cast<qint64>(n));
    return got < 0 ? size_t{0} : static_cast<size_t>(got);
  });
  auto size = reader.readHeader();
  if (!size) return fail("invalid atlas image: " + size.error());
  for (const auto& p : waiting) {
    if (uint64_t{p.rect.x} + p.rect.w > size->width || uint64_t{p.rect.y} + p.rect.h > size->height) {
      return fail("atlas frame " + p.name + " is outside atlas image");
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
      active.back().start();
    }
    for (auto it = active.begin(); it != active.end();) {
      it->takeRow(y - it->rect.y, row + static_cast<size_t>(it->rect.x) * 4);
      if (y + 1 == it->rect.y + it->rect.h) {
        out.frames[it->name] = it->finish(scale);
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
  if (auto r = reader.decodeRest(sink); !r) return fail("invalid atlas image: " + r.error());
#ifdef __GLIBC__
  malloc_trim(0);  // hand the decoding buffers back to the system instead of keeping them resident
#endif
  return out;
}

}  // namespace tibbly::ui
