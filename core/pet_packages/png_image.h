#pragma once
// PNG checks with libpng: the header alone, then a full row-by-row decode that keeps only one row.
#include <cstdint>
#include <cstdio>
#include <string>

#include "shell/expected.h"

namespace tibbly::core::packages {

struct PngSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The image format whose signature starts these bytes ("PNG", "JPEG", ...), or "" when none.
std::string imageFormatFromSignature(const unsigned char* bytes, size_t size);

// Reads a PNG from an open file positioned at its start: first the header alone (so the caller
// can refuse a size before any pixel is decoded), then every row, each discarded at once, and
// the trailing chunks.
class PngReader {
 public:
  explicit PngReader(std::FILE* file);
  ~PngReader();
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  Expected<PngSize> readHeader();
  Expected<void> decodeRest();

  struct State;  // libpng's structures; opaque here

 private:
  State* s_;
};

}  // namespace tibbly::core::packages
