// The pet window's atlas loader: atlas.json bytes through the bounded reader, then a small PNG cut
// into the frames a fixed manifest plays, at a scale taken from the input.
// Input: 1 byte of scale, 2 bytes (little-endian) of atlas.json length, atlas.json, the PNG.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "format/bounded_json.h"
#include "fuzz/fuzz_support.h"
#include "shell/image/png_reader.h"
#include "ui/pet/atlas_loader.h"

namespace {

// Frames of any size; states play a, b and c (a twice, so names repeat).
const tibbly::PetManifest& manifest() {
  static const tibbly::PetManifest m = [] {
    tibbly::PetManifest p;
    p.frame = {64, 64};
    p.states["idle"] = {{"a", "b"}, 4, true, {}, {}, {}, {}};
    p.states["walk"] = {{"c", "a"}, 8, true, {}, {}, {}, {}};
    return p;
  }();
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const double scale = (data[0] + 1) / 64.0;  // 1/64 to 4
  const size_t jsonSize = data[1] | (size_t{data[2]} << 8);
  if (size - 3 < jsonSize) return 0;
  const std::string json = tibbly::fuzz::text(data + 3, jsonSize);
  auto parsed = tibbly::parseBoundedJson(json, tibbly::atlasShape());
  if (!parsed) return 0;
  auto atlas = tibbly::atlasFromJson(*parsed);
  if (!atlas) return 0;

  const uint8_t* png = data + 3 + jsonSize;
  const size_t pngSize = size - 3 - jsonSize;
  // Large images decode slowly from few bytes; the loader's own limits are what is under test.
  tibbly::image::PngReader header([png, pngSize, at = size_t{0}](void* buffer, size_t n) mutable {
    const size_t take = std::min(n, pngSize - at);
    std::memcpy(buffer, png + at, take);
    at += take;
    return take;
  });
  auto dims = header.readHeader();
  if (!dims || uint64_t{dims->width} * dims->height > 4'000'000) return 0;

  const std::string path = tibbly::fuzz::writeScratchFile("atlas.png", png, pngSize);
  auto loaded = tibbly::ui::loadAtlas(path, manifest(), *atlas, scale);
  if (loaded) {
    for (const auto& [name, frame] : loaded->frames) {
      // Every mask covers its frame, and the hit test stays inside it.
      if (frame.mask.size() != (size_t{frame.width} * frame.height + 7) / 8) std::abort();
      (void)frame.opaqueAt(static_cast<int>(frame.width) - 1, static_cast<int>(frame.height) - 1);
    }
    (void)loaded->bytes();
  }
  tibbly::fuzz::emptyScratch();
  return 0;
}
