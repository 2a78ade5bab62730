#include "ui/pet/frame_cache.h"

#include <zlib.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstring>

Q_LOGGING_CATEGORY(lcFrameCache, "tibbly.pet.cache")

namespace tibbly::ui {

namespace {

constexpr char kMagic[8] = {'T', 'B', 'F', 'R', 'A', 'M', 'E', '2'};
constexpr uint32_t kMaxFrames = 4096;
constexpr qint64 kMaxFileBytes = 512ll << 20;

// A byte writer in host order (the cache never leaves this machine) and a bounds-checked reader.
struct Writer {
  QByteArray out;
  void u32(uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
  void i32(int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
  void f64(double v) { out.append(reinterpret_cast<const char*>(&v), 8); }
  void bytes(const void* p, size_t n) {
    u32(static_cast<uint32_t>(n));
    out.append(static_cast<const char*>(p), static_cast<qsizetype>(n));
  }
};

struct Reader {
  const char* p;
  const char* end;
  bool ok = true;
  template <typename T>
  T take() {
    T v{};
    if (end - p < static_cast<ptrdiff_t>(sizeof(T))) {
      ok = false;
      return v;
    }
    std::memcpy(&v, p, sizeof(T));
    p += sizeof(T);
    return v;
  }
  const char* span(size_t n) {
    if (static_cast<size_t>(end - p) < n) {
      ok = false;
      return nullptr;
    }
    const char* s = p;
    p += n;
    return s;
  }
};

}  // namespace

FrameCache FrameCache::standard() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  return FrameCache(base.isEmpty() ? QString() : base + "/com.tibbly.tibbly");
}

QString FrameCache::pathFor(const std::string& key) const {
  const QByteArray h = QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256).toHex().left(24);
  return dir_ + "/frames-" + QString::fromLatin1(h) + ".bin";
}

std::optional<LoadedAtlas> FrameCache::read(const std::string& key) const {
  if (dir_.isEmpty()) return std::nullopt;
  QFile file(pathFor(key));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  if (file.size() > kMaxFileBytes) return std::nullopt;
  const QByteArray data = file.readAll();
  if (data.size() < 16) return std::nullopt;
  // The last four bytes are the CRC-32 of everything before them.
  uint32_t stored;
  std::memcpy(&stored, data.constData() + data.size() - 4, 4);
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size() - 4)));
  if (crc != stored) {
    qCDebug(lcFrameCache) << "damaged cache entry" << file.fileName();
    return std::nullopt;
  }
  Reader r{data.constData(), data.constData() + data.size() - 4};
  const char* magic = r.span(sizeof kMagic);
  if (!magic || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return std::nullopt;
  const uint32_t keyLen = r.take<uint32_t>();
  const char* storedKey = r.span(keyLen);
  if (!r.ok || std::string(storedKey, keyLen) != key) return std::nullopt;  // another package's file
  LoadedAtlas atlas;
  atlas.scale = r.take<double>();
  const uint32_t count = r.take<uint32_t>();
  if (!r.ok || count > kMaxFrames) return std::nullopt;
  for (uint32_t i = 0; i < count && r.ok; ++i) {
    const uint32_t nameLen = r.take<uint32_t>();
    const char* name = r.span(nameLen);
    LoadedFrame f;
    f.width = r.take<uint32_t>();
    f.height = r.take<uint32_t>();
    const int32_t ox = r.take<int32_t>(), oy = r.take<int32_t>();
    const int32_t iw = r.take<int32_t>(), ih = r.take<int32_t>();
    const uint32_t maskLen = r.take<uint32_t>();
    const char* mask = r.span(maskLen);
    if (!r.ok || maskLen != (static_cast<size_t>(f.width) * f.height + 7) / 8 || iw < 0 || ih < 0 || iw > 8192 || ih > 8192) {
      return std::nullopt;
    }
    f.offset = QPoint(ox, oy);
    f.mask.assign(mask, mask + maskLen);
    const uint32_t pixelLen = r.take<uint32_t>();
    const char* pixels = r.span(pixelLen);
    if (!r.ok) return std::nullopt;
    if (iw > 0 && ih > 0) {
      QImage img(iw, ih, QImage::Format_ARGB8565_Premultiplied);
      const size_t rowBytes = static_cast<size_t>(iw) * 3;
      if (pixelLen != rowBytes * static_cast<size_t>(ih)) return std::nullopt;
      for (int y = 0; y < ih; ++y) std::memcpy(img.scanLine(y), pixels + rowBytes * y, rowBytes);
      f.image = std::move(img);
    }
    atlas.frames.emplace(std::string(name, nameLen), std::move(f));
  }
  if (!r.ok) return std::nullopt;
  return atlas;
}

void FrameCache::write(const std::string& key, const LoadedAtlas& atlas) const {
  if (dir_.isEmpty() || !QDir().mkpath(dir_)) return;
  Writer w;
  w.out.append(kMagic, sizeof kMagic);
  w.bytes(key.data(), key.size());
  w.f64(atlas.scale);
  w.u32(static_cast<uint32_t>(atlas.frames.size()));
  for (const auto& [name, f] : atlas.frames) {
    w.bytes(name.data(), name.size());
    w.u32(f.width);
    w.u32(f.height);
    w.i32(f.offset.x());
    w.i32(f.offset.y());
    w.i32(f.image.isNull() ? 0 : f.image.width());
    w.i32(f.image.isNull() ? 0 : f.image.height());
    w.bytes(f.mask.data(), f.mask.size());
    QByteArray pixels;
    if (!f.image.isNull()) {
      const QImage img = f.image.convertToFormat(QImage::Format_ARGB8565_Premultiplied);
      const size_t rowBytes = static_cast<size_t>(img.width()) * 3;
      for (int y = 0; y < img.height(); ++y) pixels.append(reinterpret_cast<const char*>(img.constScanLine(y)), rowBytes);
    }
    w.bytes(pixels.constData(), static_cast<size_t>(pixels.size()));
  }
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(w.out.constData()), static_cast<uInt>(w.out.size())));
  w.u32(crc);
  QSaveFile file(pathFor(key));
  if (!file.open(QIODevice::WriteOnly) || file.write(w.out) != w.out.size() || !file.commit()) {
    qCDebug(lcFrameCache) << "unable to write frame cache" << file.fileName() << file.errorString();
  }
}

void FrameCache::prune(const std::string& current, int keep) const {
  if (dir_.isEmpty()) return;
  const QString used = pathFor(current);
  QFile(used).setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
  const QFileInfoList entries = QDir(dir_).entryInfoList({"frames-*.bin", "frames-*.bin.*"}, QDir::Files, QDir::Time);
  int kept = 0;
  for (const QFileInfo& e : entries) {
    const bool leftover = e.suffix() != "bin";  // an interrupted write
    if (e.absoluteFilePath() == QFileInfo(used).absoluteFilePath() || (!leftover && ++kept <= keep)) continue;
    QFile::remove(e.absoluteFilePath());
  }
}

}  // namespace tibbly::ui
