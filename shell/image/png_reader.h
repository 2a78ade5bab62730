#pragma once
// Streaming PNG reading with libpng: the header alone first (so a caller can refuse a size before
// any pixel is decoded), then the rows one at a time, never the whole image at once.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "format/expected.h"

namespace tibbly::image {

struct PngSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The image format whose signature starts these bytes ("PNG", "JPEG", ...), or "" when none.
std::string imageFormatFromSignature(const unsigned char* bytes, size_t size);

class PngReader {
 public:
  // The pixel limit of imported atlases: 122 MiB of RGBA at most for a whole interlaced image.
  static constexpr uint64_t kInterlacedPixelLimit = 32000000;

  // Reads up to n bytes into buffer; returns how many (0 at the end or on failure).
  using Source = std::function<size_t(void* buffer, size_t n)>;
  // One decoded row, y from 0 to height - 1; RGBA 8-bit when decoding with expandToRgba.
  using RowSink = std::function<void(uint32_t y, const unsigned char* row)>;

  explicit PngReader(std::FILE* file);  // positioned at the PNG's first byte
  explicit PngReader(Source source);
  ~PngReader();
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  Expected<PngSize> readHeader();
  // Decodes every row (and the trailing chunks). With a sink, rows are converted to 8-bit RGBA
  // and handed over one by one, top to bottom; an interlaced image is decoded whole first (up to
  // kInterlacedPixelLimit pixels). Without one, rows in the file's own format are decoded and
  // dropped.
  Expected<void> decodeRest(const RowSink& sink = nullptr);

  struct State;  // libpng's structures; opaque here

 private:
  State* s_;
};

}  // namespace tibbly::image
