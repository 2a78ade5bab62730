#pragma once
// Images kept by the X server as pixmaps of the window's depth: a frame is uploaded once, and each
// showing is a CopyArea (plus a fill for what it no longer covers) on Qt's own connection, so it
// stays in order with Qt's own drawing of the window.
#include <xcb/xcb.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "shell/platform/image_surface.h"

namespace tibbly::platform::x11 {

class X11ImageSurface final : public ImageSurface {
 public:
  // Null unless the window is a 32-bit ARGB window whose pixels the server lays out as Qt does
  // (premultiplied ARGB, this machine's byte order): then the bytes go across unchanged.
  static std::unique_ptr<X11ImageSurface> create(uint64_t window);
  ~X11ImageSurface() override;

  uint64_t window() const override { return window_; }
  uint32_t keep(const uint8_t* pixels, int width, int height, int stride) override;
  void drop(uint32_t image) override;
  void show(uint32_t image, int x, int y, std::span<const PixelRect> clear) override;

 private:
  X11ImageSurface(xcb_connection_t* c, xcb_window_t window, xcb_gcontext_t gc) : c_(c), window_(window), gc_(gc) {}
  struct Size {
    uint16_t width, height;
  };
  xcb_connection_t* c_;
  xcb_window_t window_;
  xcb_gcontext_t gc_;  // foreground 0: a fill makes pixels transparent
  std::unordered_map<uint32_t, Size> kept_;
  std::vector<xcb_rectangle_t> clearRects_;  // reused: a show allocates nothing
};

}  // namespace tibbly::platform::x11
