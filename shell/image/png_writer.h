#pragma once
// Writing an 8-bit RGBA PNG row by row, so a large image never has to exist whole in memory.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "format/expected.h"

namespace tibbly::image {

struct PngWriteOptions {
  int compressionLevel = 6;
  int filters = -1;  // libpng's PNG_FILTER_* mask; -1 keeps libpng's choice
  bool interlaced = false;
};

// Fills one row (width x 4 bytes of RGBA) for row y; asked for every row of every pass.
using RowSource = std::function<void(uint32_t y, unsigned char* rgba)>;

Expected<void> writeRgbaPng(std::FILE* out, uint32_t width, uint32_t height, const RowSource& rows,
                            const PngWriteOptions& options = {});
Expected<std::string> rgbaPngBytes(uint32_t width, uint32_t height, const RowSource& rows,
                                   const PngWriteOptions& options = {});

}  // namespace tibbly::image
