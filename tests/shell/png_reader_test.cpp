// Reading PNGs from untrusted bytes: a chunk's claimed length never decides how much is asked for
// (or allocated) at once, and skipped chunks leave the image itself intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "shell/image/png_reader.h"
#include "tests/support/package_fixtures.h"

namespace tibbly::image {
namespace {

std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<uint32_t>(data.size())) + type + data +
         be32(static_cast<uint32_t>(test::crc32Of(type + data)));
}

// Bytes served from memory; remembers the largest single request.
struct Served {
  std::string bytes;
  size_t at = 0;
  size_t largestRequest = 0;
  PngReader::Source source() {
    return [this](void* buffer, size_t n) {
      largestRequest = std::max(largestRequest, n);
      const size_t take = std::min(n, bytes.size() - at);
      std::memcpy(buffer, bytes.data() + at, take);
      at += take;
      return take;
    };
  }
};

const size_t kIhdrEnd = 8 + 25;  // signature, then IHDR's length, type, 13 bytes and CRC

std::string withChunkAt(const std::string& png, size_t at, const std::string& inserted) {
  return png.substr(0, at) + inserted + png.substr(at);
}

TEST(PngReader, AChunkClaimingHundredsOfMegabytesIsSkippedInPieces) {
  const std::string png = test::pngBytes({16, 8});
  const size_t iendAt = png.size() - 12;
  for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "eXIf", "pCAL", "sCAL"}) {
    for (const bool beforePixels : {true, false}) {
      SCOPED_TRACE(std::string(type) + (beforePixels ? " before the pixels" : " after the pixels"));
      // The claimed length, then the file ends: 256 MiB that never come.
      const std::string claim = be32(0x10000000) + type + "abc";
      Served served{withChunkAt(png, beforePixels ? kIhdrEnd : iendAt, claim)};
      PngReader reader(served.source());
      auto header = reader.readHeader();
      if (beforePixels) {
        EXPECT_FALSE(header.ok());
      } else {
        ASSERT_TRUE(header.ok()) << header.error();
        EXPECT_FALSE(reader.decodeRest().ok());
      }
      EXPECT_LE(served.largestRequest, 65536u);
    }
  }
}

TEST(PngReader, TextAndProfileChunksDoNotChangeThePixels) {
  const std::string png = test::pngBytes({16, 8, false, 77});
  const std::string text = chunk("tEXt", std::string("Comment\0a cat", 13)) +
                           chunk("zTXt", std::string("Comment\0\0", 9) + "not really deflate");
  for (const bool beforePixels : {true, false}) {
    SCOPED_TRACE(beforePixels ? "before the pixels" : "after the pixels");
    Served served{withChunkAt(png, beforePixels ? kIhdrEnd : png.size() - 12, text)};
    PngReader reader(served.source());
    auto header = reader.readHeader();
    ASSERT_TRUE(header.ok()) << header.error();
    EXPECT_EQ(header->width, 16u);
    uint32_t rows = 0;
    bool same = true;
    auto done = reader.decodeRest([&](uint32_t, const unsigned char* row) {
      ++rows;
      same = same && std::all_of(row, row + 16 * 4, [](unsigned char c) { return c == 77; });
    });
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(rows, 8u);
    EXPECT_TRUE(same);
  }
}

}  // namespace
}  // namespace tibbly::image
