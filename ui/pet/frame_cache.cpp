#include "ui/pet/frame_cache.h"

#include <zlib.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cstring>
#include <map>

Q_LOGGING_CATEGORY(lcFrameCache, "tibbly.pet.cache")

namespace tibbly::ui {

namespace {

constexpr char kMagic[8] = {'T', 'B', 'F', 'R', 'A', 'M', 'E', '4'};
constexpr uint32_t kMaxFrames = 28 * 256;  // every state's frames all distinct
// An entry is written only for an atlas that loaded within its budget.
constexpr qint64 kMaxFileBytes = static_cast<qint64>(kAtlasLoadBudgetBytes);
constexpr uint32_t kNewFrame = 0xFFFFFFFFu;  // in place of the index of an earlier frame it shares

}  // namespace

FrameCache FrameCache::standard() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  return FrameCache(base.isEmpty() ? QString() : base + "/com.tibbly.tibbly");
}

QString FrameCache::pathFor(const std::string& key) const {
  const QByteArray h = QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256).toHex().left(24);
  return dir_ + "/frames-" + QString::fromLatin1(h) + ".bin";
}

namespace {

// Reads one section's bytes straight from the file, keeping the CRC-32 of what it has read; the
// section's last 4 bytes are that CRC. Frames are built as their bytes arrive: no copy of the
// section is held beside them, which would double a start's memory while it reads.
class SectionReader {
 public:
  SectionReader(QFile& file, uint64_t length) : file_(file), left_(length - 4) {}
  bool ok = true;

  template <typename T>
  T take() {
    T v{};
    raw(&v, sizeof v);
    return v;
  }
  bool raw(void* p, uint64_t n) {
    if (!ok || n > left_) return ok = false;
    if (n == 0) return true;
    if (file_.read(static_cast<char*>(p), static_cast<qint64>(n)) != static_cast<qint64>(n)) return ok = false;
    crc_ = crc32(crc_, static_cast<const Bytef*>(p), static_cast<uInt>(n));
    left_ -= n;
    return true;
  }
  uint64_t left() const { return left_; }
  // Every byte read and the stored CRC matches them.
  bool finish() {
    uint32_t stored = 0;
    return ok && left_ == 0 && file_.read(reinterpret_cast<char*>(&stored), 4) == 4 && stored == static_cast<uint32_t>(crc_);
  }

 private:
  QFile& file_;
  uint64_t left_;
  uLong crc_ = crc32(0, nullptr, 0);
};

// One section: its length, a frame count, the frames, then the CRC-32 of the section's bytes
// before it. Each frame is its name, then either the index (in file order) of an earlier frame
// whose image and mask it shares, or kNewFrame and its own data. `order` lists the names read so
// far. A damaged section may have added frames to `atlas`: the caller then drops it whole.
bool readSection(QFile& file, qint64& left, LoadedAtlas& atlas, std::vector<std::string>& order) {
  uint64_t length = 0;
  if (left < 8 || file.read(reinterpret_cast<char*>(&length), 8) != 8) return false;
  left -= 8;
  if (length < 8 || length > static_cast<uint64_t>(left)) return false;
  left -= static_cast<qint64>(length);
  SectionReader r(file, length);
  const uint32_t count = r.take<uint32_t>();
  if (!r.ok || count > kMaxFrames) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t nameLen = r.take<uint32_t>();
    if (!r.ok || nameLen > r.left()) return false;
    std::string name(nameLen, '\0');
    r.raw(name.data(), nameLen);
    const uint32_t sameAs = r.take<uint32_t>();
    if (!r.ok) return false;
    if (sameAs != kNewFrame) {
      if (sameAs >= order.size()) return false;
      const LoadedFrame shared = atlas.frames.at(order[sameAs]);
      order.push_back(std::move(name));
      atlas.frames.insert_or_assign(order.back(), shared);
      continue;
    }
    LoadedFrame f;
    f.width = r.take<uint32_t>();
    f.height = r.take<uint32_t>();
    const int32_t ox = r.take<int32_t>(), oy = r.take<int32_t>();
    const int32_t iw = r.take<int32_t>(), ih = r.take<int32_t>();
    const uint32_t maskLen = r.take<uint32_t>();
    if (!r.ok || maskLen != (static_cast<uint64_t>(f.width) * f.height + 7) / 8 || maskLen > r.left() || iw < 0 ||
        ih < 0 || iw > 8192 || ih > 8192) {
      return false;
    }
    f.offset = QPoint(ox, oy);
    f.mask.assign(maskLen, 0);
    r.raw(f.mask.writable(), maskLen);
    const uint32_t pixelLen = r.take<uint32_t>();
    if (!r.ok) return false;
    if (iw > 0 && ih > 0) {
      const size_t rowBytes = static_cast<size_t>(iw) * 3;
      if (pixelLen != rowBytes * static_cast<size_t>(ih) || pixelLen > r.left()) return false;
      QImage img(iw, ih, QImage::Format_ARGB8565_Premultiplied);
      if (img.isNull()) return false;
      for (int y = 0; y < ih; ++y) {
        if (!r.raw(img.scanLine(y), rowBytes)) return false;
      }
      f.image = std::move(img);
    } else if (pixelLen != 0) {
      return false;
    }
    order.push_back(std::move(name));
    atlas.frames.insert_or_assign(order.back(), std::move(f));
  }
  return r.finish();
}

// Streams one section to the file: its length (patched once known), the frames, their CRC-32.
// Nothing larger than one frame's pixel row is held beside the frames themselves: a whole entry in
// memory would double the memory of a cold start at its peak.
class SectionWriter {
 public:
  explicit SectionWriter(QSaveFile& file) : file_(file), lengthAt_(file.pos()) {
    const uint64_t placeholder = 0;
    ok_ = file_.write(reinterpret_cast<const char*>(&placeholder), 8) == 8;
  }
  void raw(const void* p, size_t n) {
    if (!ok_ || n == 0) return;
    crc_ = crc32(crc_, static_cast<const Bytef*>(p), static_cast<uInt>(n));
    length_ += n;
    ok_ = file_.write(static_cast<const char*>(p), static_cast<qint64>(n)) == static_cast<qint64>(n);
  }
  void u32(uint32_t v) { raw(&v, 4); }
  void i32(int32_t v) { raw(&v, 4); }
  void bytes(const void* p, size_t n) {
    u32(static_cast<uint32_t>(n));
    raw(p, n);
  }
  bool finish() {
    const uint32_t crc = static_cast<uint32_t>(crc_);
    if (!ok_ || file_.write(reinterpret_cast<const char*>(&crc), 4) != 4) return false;
    const uint64_t length = length_ + 4;
    const qint64 end = file_.pos();
    return file_.seek(lengthAt_) && file_.write(reinterpret_cast<const char*>(&length), 8) == 8 && file_.seek(end);
  }

 private:
  QSaveFile& file_;
  qint64 lengthAt_;
  uLong crc_ = crc32(0, nullptr, 0);
  uint64_t length_ = 0;
  bool ok_ = false;
};

// `written`: the mask of each frame written so far, with its index in file order.
bool writeSection(QSaveFile& file, const LoadedAtlas& atlas, const std::vector<const std::string*>& names,
                  std::map<const void*, uint32_t>& written, uint32_t& index) {
  SectionWriter section(file);
  section.u32(static_cast<uint32_t>(names.size()));
  for (const std::string* name : names) {
    const LoadedFrame& f = atlas.frames.at(*name);
    section.bytes(name->data(), name->size());
    const auto earlier = f.mask.data() ? written.find(f.mask.data()) : written.end();
    if (earlier != written.end()) {
      section.u32(earlier->second);
      ++index;
      continue;
    }
    if (f.mask.data()) written.emplace(f.mask.data(), index);
    ++index;
    section.u32(kNewFrame);
    section.u32(f.width);
    section.u32(f.height);
    section.i32(f.offset.x());
    section.i32(f.offset.y());
    section.i32(f.image.isNull() ? 0 : f.image.width());
    section.i32(f.image.isNull() ? 0 : f.image.height());
    section.bytes(f.mask.data(), f.mask.size());
    if (f.image.isNull()) {
      section.u32(0);
      continue;
    }
    const QImage img = f.image.format() == QImage::Format_ARGB8565_Premultiplied
                           ? f.image
                           : f.image.convertToFormat(QImage::Format_ARGB8565_Premultiplied);
    const size_t rowBytes = static_cast<size_t>(img.width()) * 3;
    section.u32(static_cast<uint32_t>(rowBytes * static_cast<size_t>(img.height())));
    for (int y = 0; y < img.height(); ++y) section.raw(img.constScanLine(y), rowBytes);
  }
  return section.finish();
}

}  // namespace

std::optional<LoadedAtlas> FrameCache::read(const std::string& key,
                                            const std::function<void(const LoadedAtlas&)>& onEarly) const {
  if (dir_.isEmpty()) return std::nullopt;
  // Through the atlas's opener: a FIFO or device left under the entry's name is a miss, not a
  // frame job blocked for good.
  QFile file;
  std::string reason;
  if (!openRegularFile(file, pathFor(key).toStdString(), static_cast<uint64_t>(kMaxFileBytes), reason)) return std::nullopt;
  qint64 left = file.size();
  // Header: magic, key, scale. Another package's file (same name by chance) is a miss.
  const QByteArray head = file.read(static_cast<qint64>(sizeof kMagic) + 4);
  left -= head.size();
  if (head.size() != static_cast<qint64>(sizeof kMagic) + 4 || std::memcmp(head.constData(), kMagic, sizeof kMagic) != 0) {
    return std::nullopt;
  }
  uint32_t keyLen;
  std::memcpy(&keyLen, head.constData() + sizeof kMagic, 4);
  if (keyLen != key.size() || left < static_cast<qint64>(keyLen) + 8) return std::nullopt;
  const QByteArray storedKey = file.read(keyLen);
  if (storedKey.toStdString() != key) return std::nullopt;
  LoadedAtlas atlas;
  if (file.read(reinterpret_cast<char*>(&atlas.scale), 8) != 8) return std::nullopt;
  left -= storedKey.size() + 8;
  // The frames a start shows first, then the rest: each section checked on its own.
  std::vector<std::string> order;
  if (!readSection(file, left, atlas, order)) {
    qCDebug(lcFrameCache) << "damaged cache entry" << file.fileName();
    return std::nullopt;
  }
  if (onEarly && !atlas.frames.empty()) onEarly(atlas);
  if (!readSection(file, left, atlas, order) || left != 0) {
    qCDebug(lcFrameCache) << "damaged cache entry" << file.fileName();
    return std::nullopt;
  }
  return atlas;
}

bool FrameCache::write(const std::string& key, const LoadedAtlas& atlas, const std::vector<std::string>& early) const {
  if (dir_.isEmpty() || !QDir().mkpath(dir_)) return false;
  // Magic, key, scale, in host order: the cache never leaves this machine.
  QByteArray head(kMagic, sizeof kMagic);
  const auto keyLength = static_cast<uint32_t>(key.size());
  head.append(reinterpret_cast<const char*>(&keyLength), 4).append(key.data(), static_cast<qsizetype>(key.size()));
  head.append(reinterpret_cast<const char*>(&atlas.scale), 8);
  std::vector<const std::string*> first, rest;
  for (const auto& [name, frame] : atlas.frames) {
    const bool isEarly = std::find(early.begin(), early.end(), name) != early.end();
    (isEarly ? first : rest).push_back(&name);
  }
  std::map<const void*, uint32_t> written;
  uint32_t index = 0;
  QSaveFile file(pathFor(key));
  const bool ok = file.open(QIODevice::WriteOnly) && file.write(head) == head.size() &&
                  writeSection(file, atlas, first, written, index) && writeSection(file, atlas, rest, written, index);
  if (!ok || !file.commit()) {
    qCDebug(lcFrameCache) << "unable to write frame cache" << file.fileName() << file.errorString();
    return false;
  }
  return true;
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
