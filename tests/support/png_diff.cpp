// png_diff A.png B.png: prints how many pixels differ (RGBA), decoding both row by row.
#include <cstdio>
#include <cstring>
#include <vector>

#include "shell/image/png_reader.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: png_diff A.png B.png\n");
    return 2;
  }
  std::FILE* a = std::fopen(argv[1], "rb");
  std::FILE* b = std::fopen(argv[2], "rb");
  if (!a || !b) {
    std::fprintf(stderr, "png_diff: cannot open the images\n");
    return 2;
  }
  tibbly::image::PngReader ra(a), rb(b);
  auto sa = ra.readHeader(), sb = rb.readHeader();
  if (!sa || !sb || sa->width != sb->width || sa->height != sb->height) {
    std::printf("sizes differ\n");
    return 1;
  }
  // A test tool: A's rows are kept, then B's are compared with them and dropped.
  std::vector<std::vector<unsigned char>> rows(sa->height);
  auto keep = ra.decodeRest([&](uint32_t y, const unsigned char* row) { rows[y].assign(row, row + sa->width * 4); });
  unsigned long long differing = 0;
  auto check = rb.decodeRest([&](uint32_t y, const unsigned char* row) {
    for (uint32_t x = 0; x < sa->width; ++x) differing += std::memcmp(&rows[y][x * 4], row + x * 4, 4) != 0;
    rows[y].clear();
    rows[y].shrink_to_fit();
  });
  if (!keep || !check) {
    std::printf("decoding failed\n");
    return 1;
  }
  std::printf("%llu\n", differing);
  return differing ? 1 : 0;
}
