#include "shell/image/png_writer.h"

#include <png.h>

#include <vector>

namespace tibbly::image {

namespace {

struct Job {
  std::FILE* file = nullptr;
  std::string* bytes = nullptr;
  uint32_t width = 0, height = 0;
  const RowSource* rows = nullptr;
  const PngWriteOptions* options = nullptr;
  unsigned char* row = nullptr;
  char message[256] = {0};
};

void onError(png_structp png, png_const_charp msg) {
  auto* job = static_cast<Job*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", msg ? msg : "encoder error");
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<Job*>(png_get_io_ptr(png))->bytes->append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp) {}

// libpng reports errors by longjmp: no C++ objects live between setjmp and the jump.
int encode(png_structp png, png_infop info, Job* job) {
  if (setjmp(png_jmpbuf(png))) return 0;
  if (job->file) {
    png_init_io(png, job->file);
  } else {
    png_set_write_fn(png, job, appendBytes, flushNothing);
  }
  png_set_IHDR(png, info, job->width, job->height, 8, PNG_COLOR_TYPE_RGBA,
               job->options->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, job->options->compressionLevel);
  if (job->options->filters >= 0) png_set_filter(png, 0, job->options->filters);
  png_write_info(png, info);
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t y = 0; y < job->height; ++y) {
      (*job->rows)(y, job->row);
      png_write_row(png, job->row);
    }
  }
  png_write_end(png, nullptr);
  return 1;
}

Expected<void> run(Job& job) {
  std::vector<unsigned char> row(static_cast<size_t>(job.width) * 4);
  job.row = row.data();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, onError, onWarning);
  if (!png) return fail("unable to start the PNG encoder");
  png_infop info = png_create_info_struct(png);
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  const int ok = info ? encode(png, info, &job) : 0;
  png_destroy_write_struct(&png, info ? &info : nullptr);
  if (!ok) return fail(job.message[0] ? job.message : "unable to start the PNG encoder");
  return {};
}

}  // namespace

Expected<void> writeRgbaPng(std::FILE* out, uint32_t width, uint32_t height, const RowSource& rows,
                            const PngWriteOptions& options) {
  Job job;
  job.file = out;
  job.width = width;
  job.height = height;
  job.rows = &rows;
  job.options = &options;
  return run(job);
}

Expected<std::string> rgbaPngBytes(uint32_t width, uint32_t height, const RowSource& rows,
                                   const PngWriteOptions& options) {
  std::string bytes;
  Job job;
  job.bytes = &bytes;
  job.width = width;
  job.height = height;
  job.rows = &rows;
  job.options = &options;
  if (auto r = run(job); !r) return fail(r.error());
  return bytes;
}

}  // namespace tibbly::image
