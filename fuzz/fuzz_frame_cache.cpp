// The pet window's frame cache reader: an entry whose head, section lengths and CRCs are right, so
// the input reaches the frames themselves (names, aliases, masks, pixels) in both sections.
// Input: 2 bytes (little-endian) of the first section's length, then both sections' bodies.
#include <zlib.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "ui/pet/frame_cache.h"

namespace {

const char kKey[] = "k";

// The head (magic, key, scale) of a real entry, taken from one written by the cache itself.
const QByteArray& head() {
  static const QByteArray bytes = [] {
    tibbly::ui::LoadedAtlas atlas;
    tibbly::ui::FrameCache cache(QString::fromStdString(tibbly::fuzz::scratch()));
    if (!cache.write(kKey, atlas)) std::abort();
    QFile file(cache.pathFor(kKey));
    if (!file.open(QIODevice::ReadOnly)) std::abort();
    const QByteArray whole = file.readAll();
    const qsizetype size = 8 + 4 + static_cast<qsizetype>(sizeof kKey - 1) + 8;
    if (whole.size() < size) std::abort();
    return whole.left(size);
  }();
  return bytes;
}

void appendSection(QByteArray& out, const uint8_t* body, size_t size) {
  const uint64_t length = size + 4;
  const auto crc = static_cast<uint32_t>(crc32(0, body, static_cast<uInt>(size)));
  out.append(reinterpret_cast<const char*>(&length), 8);
  out.append(reinterpret_cast<const char*>(body), static_cast<qsizetype>(size));
  out.append(reinterpret_cast<const char*>(&crc), 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const QByteArray& start = head();
  const size_t rest = size - 2;
  const size_t first = std::min<size_t>(data[0] | (size_t{data[1]} << 8), rest);
  QByteArray entry = start;
  appendSection(entry, data + 2, first);
  appendSection(entry, data + 2 + first, rest - first);

  tibbly::ui::FrameCache cache(QString::fromStdString(tibbly::fuzz::scratch()));
  QFile out(cache.pathFor(kKey));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(entry) != entry.size()) std::abort();
  out.close();
  auto check = [](const tibbly::ui::LoadedAtlas& atlas) {
    for (const auto& [name, frame] : atlas.frames) {
      // Every mask covers its frame, and the hit test stays inside it.
      if (frame.mask.size() != (size_t{frame.width} * frame.height + 7) / 8) std::abort();
      if (frame.width > 0 && frame.height > 0) {
        (void)frame.opaqueAt(static_cast<int>(frame.width) - 1, static_cast<int>(frame.height) - 1);
      }
    }
    (void)atlas.bytes();
  };
  if (auto read = cache.read(kKey, check)) check(*read);
  tibbly::fuzz::emptyScratch();
  return 0;
}
