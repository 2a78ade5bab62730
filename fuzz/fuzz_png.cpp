// PNG bytes through the header check and both decodes: rows as stored (validation) and rows
// expanded to RGBA (the pet window's atlas loader).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "shell/image/png_reader.h"

using tibbly::image::PngReader;

namespace {

PngReader::Source memorySource(const uint8_t* data, size_t size) {
  return [data, size, at = size_t{0}](void* buffer, size_t n) mutable {
    const size_t take = std::min(n, size - at);
    std::memcpy(buffer, data + at, take);
    at += take;
    return take;
  };
}

// The atlas limits: larger images are refused before decoding.
bool withinLimits(const tibbly::image::PngSize& s) {
  return s.width <= 8192 && s.height <= 8192 && uint64_t{s.width} * s.height <= 32000000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)tibbly::image::imageFormatFromSignature(data, size);

  PngReader plain(memorySource(data, size));
  auto header = plain.readHeader();
  if (!header || !withinLimits(*header)) return 0;
  (void)plain.decodeRest();

  PngReader rgba(memorySource(data, size));
  if (!rgba.readHeader()) std::abort();  // the same bytes read the same way twice
  const uint32_t width = header->width, height = header->height;
  uint32_t next = 0;
  volatile unsigned sum = 0;
  (void)rgba.decodeRest([&](uint32_t y, const unsigned char* row) {
    if (y != next++ || y >= height) std::abort();  // rows arrive once each, top to bottom
    // Touches every byte promised, so a short row buffer shows under ASan.
    for (size_t i = 0; i < size_t{width} * 4; ++i) sum = sum + row[i];
  });
  return 0;
}
