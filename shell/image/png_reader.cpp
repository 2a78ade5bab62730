#include "shell/image/png_reader.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tibbly::image {

std::string imageFormatFromSignature(const unsigned char* b, size_t n) {
  auto starts = [&](std::initializer_list<int> sig, size_t offset = 0) {
    if (n < offset + sig.size()) return false;
    size_t i = offset;
    for (int c : sig) {
      if (c >= 0 && b[i] != c) return false;
      ++i;
    }
    return true;
  };
  if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "PNG";
  if (starts({0xFF, 0xD8, 0xFF})) return "JPEG";
  if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'})) return "GIF";
  if (starts({'R', 'I', 'F', 'F', -1, -1, -1, -1, 'W', 'E', 'B', 'P'})) return "WebP";
  if (starts({'I', 'I', 0x2A, 0x00}) || starts({'M', 'M', 0x00, 0x2A})) return "TIFF";
  if (starts({'B', 'M'})) return "BMP";
  if (starts({0x00, 0x00, 0x01, 0x00})) return "ICO";
  if (starts({'#', '?', 'R', 'A', 'D', 'I', 'A', 'N', 'C', 'E'})) return "HDR";
  if (starts({0x76, 0x2F, 0x31, 0x01})) return "OpenEXR";
  if (starts({'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd'})) return "farbfeld";
  if (starts({'q', 'o', 'i', 'f'})) return "QOI";
  if (starts({'D', 'D', 'S', ' '})) return "DDS";
  if (starts({'f', 't', 'y', 'p', 'a', 'v', 'i', 'f'}, 4)) return "AVIF";
  if (n >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7') return "PNM";
  return "";
}

struct PngReader::State {
  std::FILE* file = nullptr;
  Source source;
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[256] = {0};
};

namespace {

void onError(png_structp png, png_const_charp msg) {
  auto* s = static_cast<PngReader::State*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", msg ? msg : "decoder error");
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readFromSource(png_structp png, png_bytep data, png_size_t length) {
  auto* s = static_cast<PngReader::State*>(png_get_io_ptr(png));
  if (s->source(data, length) != length) png_error(png, "unexpected end of file");
}

// libpng reports errors by longjmp: these run no C++ destructors between setjmp and the jump.
int readInfo(PngReader::State* s, png_uint_32* w, png_uint_32* h) {
  if (setjmp(png_jmpbuf(s->png))) return 0;
  if (s->file) {
    png_init_io(s->png, s->file);
  } else {
    png_set_read_fn(s->png, s, readFromSource);
  }
  png_read_info(s->png, s->info);
  *w = png_get_image_width(s->png, s->info);
  *h = png_get_image_height(s->png, s->info);
  return 1;
}

int readRows(PngReader::State* s, png_bytep row, const PngReader::RowSink* sink) {
  if (setjmp(png_jmpbuf(s->png))) return 0;
  const png_uint_32 height = png_get_image_height(s->png, s->info);
  const int passes = png_set_interlace_handling(s->png);
  png_read_update_info(s->png, s->info);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(s->png, row, nullptr);
      if (sink) (*sink)(y, row);
    }
  }
  png_read_end(s->png, nullptr);
  return 1;
}

// An interlaced image's rows are complete only after the last pass: decoded whole into `image`.
int readInterlaced(PngReader::State* s, unsigned char* image, size_t rowBytes) {
  if (setjmp(png_jmpbuf(s->png))) return 0;
  const png_uint_32 height = png_get_image_height(s->png, s->info);
  const int passes = png_set_interlace_handling(s->png);
  png_read_update_info(s->png, s->info);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(s->png, image + y * rowBytes, nullptr);
  }
  png_read_end(s->png, nullptr);
  return 1;
}

// Any PNG to 8-bit RGBA rows.
int setRgba(PngReader::State* s) {
  if (setjmp(png_jmpbuf(s->png))) return 0;
  png_set_expand(s->png);
  png_set_strip_16(s->png);
  png_set_gray_to_rgb(s->png);
  png_set_add_alpha(s->png, 0xFF, PNG_FILLER_AFTER);
  return 1;
}

}  // namespace

PngReader::PngReader(Source source) : PngReader(static_cast<std::FILE*>(nullptr)) { s_->source = std::move(source); }

PngReader::PngReader(std::FILE* file) : s_(new State) {
  s_->file = file;
  s_->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s_, onError, onWarning);
  if (s_->png) {
    s_->info = png_create_info_struct(s_->png);
    // Refusing oversized images is our own check; libpng's default million-pixel line guard and
    // its chunk cache limits stay in place.
    png_set_user_limits(s_->png, 0x7fffffff, 0x7fffffff);
    // libpng reads these chunks whole into a buffer of the length the file claims (up to 2 GiB,
    // zeroed first) before finding the file ends: a few bytes would cost gigabytes. Nothing here
    // needs them, so they are skipped in small pieces like unknown chunks.
    static const png_byte kSkipped[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL";
    png_set_keep_unknown_chunks(s_->png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(s_->png, PNG_HANDLE_CHUNK_NEVER, kSkipped, sizeof kSkipped / 5);
  }
}

PngReader::~PngReader() {
  if (s_->png) png_destroy_read_struct(&s_->png, s_->info ? &s_->info : nullptr, nullptr);
  delete s_;
}

Expected<PngSize> PngReader::readHeader() {
  if (!s_->png || !s_->info) return fail("unable to start the PNG decoder");
  png_uint_32 w = 0, h = 0;
  if (!readInfo(s_, &w, &h)) return fail(s_->message);
  return PngSize{w, h};
}

Expected<void> PngReader::decodeRest(const RowSink& sink) {
  if (sink && !setRgba(s_)) return fail(s_->message);
  const size_t width = png_get_image_width(s_->png, s_->info);
  if (sink && png_get_interlace_type(s_->png, s_->info) != PNG_INTERLACE_NONE) {
    const size_t height = png_get_image_height(s_->png, s_->info);
    if (uint64_t{width} * height > kInterlacedPixelLimit) return fail("interlaced image too large to decode");
    const size_t rowBytes = width * 4;
    std::vector<unsigned char> image(rowBytes * height + 16);
    if (!readInterlaced(s_, image.data(), rowBytes)) return fail(s_->message);
    for (size_t y = 0; y < height; ++y) sink(static_cast<uint32_t>(y), image.data() + y * rowBytes);
    return {};
  }
  const size_t rowBytes = std::max<size_t>(png_get_rowbytes(s_->png, s_->info), sink ? width * 4 : 0);
  std::vector<unsigned char> row(rowBytes + 16);
  if (!readRows(s_, row.data(), sink ? &sink : nullptr)) return fail(s_->message);
  return {};
}

}  // namespace tibbly::image
