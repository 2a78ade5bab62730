#pragma once
// A window's pixels set from images the window system keeps: each image crosses to the system once,
// and showing it again is one small request. A pet that shows the same few frames over and over
// then costs a copy request per frame instead of a repaint and an upload. Where a system has no
// such thing, there is no surface and the toolkit paints.
#include <cstdint>
#include <span>

namespace tibbly::platform {

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

class ImageSurface {
 public:
  virtual ~ImageSurface() = default;
  // The window this surface draws on; another window (the native one was made anew) needs another.
  virtual uint64_t window() const = 0;
  // Keeps premultiplied 32-bit ARGB pixels in native byte order, `stride` bytes a row. 0 when the
  // system cannot keep them (out of memory, the window is gone).
  virtual uint32_t keep(const uint8_t* pixels, int width, int height, int stride) = 0;
  virtual void drop(uint32_t image) = 0;
  // Makes `clear` transparent, then puts the kept image whole with its top-left at (x, y): window
  // pixels, sent together.
  virtual void show(uint32_t image, int x, int y, std::span<const PixelRect> clear) = 0;
};

}  // namespace tibbly::platform
