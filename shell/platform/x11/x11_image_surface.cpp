#include "shell/platform/x11/x11_image_surface.h"

#include <QSysInfo>
#include <algorithm>
#include <cstring>
#include <vector>

#include "shell/platform/x11/xcb_replies.h"

namespace tibbly::platform::x11 {

namespace {

constexpr uint8_t kDepth = 32;

bool serverLaysOutArgb32(const xcb_setup_t* setup) {
  const uint8_t order =
      QSysInfo::ByteOrder == QSysInfo::LittleEndian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
  if (setup->image_byte_order != order) return false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
    if (it.data->depth == kDepth) return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
  }
  return false;
}

// The visual's channels where Qt's ARGB32 has them.
bool isArgbVisual(const xcb_setup_t* setup, xcb_visualid_t visual) {
  for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen)) {
    for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem; xcb_depth_next(&depth)) {
      if (depth.data->depth != kDepth) continue;
      for (auto v = xcb_depth_visuals_iterator(depth.data); v.rem; xcb_visualtype_next(&v)) {
        if (v.data->visual_id != visual) continue;
        return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000 &&
               v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
      }
    }
  }
  return false;
}

}  // namespace

std::unique_ptr<X11ImageSurface> X11ImageSurface::create(uint64_t window) {
  xcb_connection_t* c = qtConnection();
  if (!c || window == 0 || !serverLaysOutArgb32(xcb_get_setup(c))) return nullptr;
  const auto w = static_cast<xcb_window_t>(window);
  // Both questions out before either answer is awaited: one round trip.
  const auto geometryAsked = xcb_get_geometry(c, w);
  const auto attributesAsked = xcb_get_window_attributes(c, w);
  xcb_generic_error_t* e = nullptr;
  auto geometry = take(xcb_get_geometry_reply(c, geometryAsked, &e), e);
  auto attributes = take(xcb_get_window_attributes_reply(c, attributesAsked, &e), e);
  if (!geometry || !attributes || geometry->depth != kDepth || !isArgbVisual(xcb_get_setup(c), attributes->visual)) {
    return nullptr;
  }
  const xcb_gcontext_t gc = xcb_generate_id(c);
  const uint32_t values[] = {0, 0};  // foreground, graphics exposures
  xcb_create_gc(c, gc, w, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
  return std::unique_ptr<X11ImageSurface>(new X11ImageSurface(c, w, gc));
}

X11ImageSurface::~X11ImageSurface() {
  if (qtConnection() != c_) return;  // the connection went first: so did everything on it
  for (const auto& [pixmap, size] : kept_) xcb_free_pixmap(c_, pixmap);
  xcb_free_gc(c_, gc_);
  xcb_flush(c_);
}

uint32_t X11ImageSurface::keep(const uint8_t* pixels, int width, int height, int stride) {
  constexpr int kLimit = 32767;  // sizes are 16-bit on the wire
  if (!pixels || width <= 0 || height <= 0 || width > kLimit || height > kLimit || stride < width * 4) return 0;
  const xcb_pixmap_t pixmap = xcb_generate_id(c_);
  // Checked: a pixmap the server could not make must not be drawn from later.
  const auto made = xcb_create_pixmap_checked(c_, kDepth, pixmap, window_, static_cast<uint16_t>(width),
                                              static_cast<uint16_t>(height));
  if (xcb_generic_error_t* error = xcb_request_check(c_, made)) {
    std::free(error);
    return 0;
  }
  // Rows tightly packed, in as few requests as the server's request size allows.
  const size_t row = static_cast<size_t>(width) * 4;
  const size_t maxBytes = static_cast<size_t>(xcb_get_maximum_request_length(c_)) * 4 - sizeof(xcb_put_image_request_t);
  const int rowsPerPut = static_cast<int>(std::clamp<size_t>(maxBytes / row, 1, static_cast<size_t>(height)));
  std::vector<uint8_t> packed(static_cast<size_t>(stride) == row ? 0 : row * static_cast<size_t>(rowsPerPut));
  for (int y = 0; y < height; y += rowsPerPut) {
    const int rows = std::min(rowsPerPut, height - y);
    const uint8_t* data = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
    if (static_cast<size_t>(stride) != row) {
      for (int r = 0; r < rows; ++r) {
        std::memcpy(packed.data() + row * static_cast<size_t>(r), data + static_cast<size_t>(r) * stride, row);
      }
      data = packed.data();
    }
    xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc_, static_cast<uint16_t>(width), static_cast<uint16_t>(rows),
                  0, static_cast<int16_t>(y), 0, kDepth, static_cast<uint32_t>(row * static_cast<size_t>(rows)), data);
  }
  kept_[pixmap] = {static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
  return pixmap;
}

void X11ImageSurface::drop(uint32_t image) {
  if (kept_.erase(image) == 0) return;
  xcb_free_pixmap(c_, image);
}

void X11ImageSurface::show(uint32_t image, int x, int y, std::span<const PixelRect> clear) {
  const auto it = kept_.find(image);
  if (it == kept_.end()) return;
  std::vector<xcb_rectangle_t>& rects = clearRects_;
  rects.clear();
  for (const PixelRect& r : clear) {
    if (r.width <= 0 || r.height <= 0) continue;
    rects.push_back({static_cast<int16_t>(r.x), static_cast<int16_t>(r.y), static_cast<uint16_t>(r.width),
                     static_cast<uint16_t>(r.height)});
  }
  if (!rects.empty()) xcb_poly_fill_rectangle(c_, window_, gc_, static_cast<uint32_t>(rects.size()), rects.data());
  xcb_copy_area(c_, image, window_, gc_, 0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y), it->second.width,
                it->second.height);
  xcb_flush(c_);
}

}  // namespace tibbly::platform::x11
