// Images kept by a real X server and shown in a real 32-bit window, read back from the server:
// the pixels arrive as Qt lays them out, cleared areas become transparent, and a window the bytes
// cannot go to unchanged gets no surface. Run under Xvfb by e2e/x11_e2e.sh.
#include "shell/platform/x11/x11_image_surface.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <vector>

#include "shell/platform/x11/xcb_replies.h"

namespace tibbly::platform::x11 {
namespace {

// A shown top-level window; translucent ones get the server's 32-bit ARGB visual.
std::unique_ptr<QWidget> shownWindow(bool translucent) {
  auto w = std::make_unique<QWidget>();
  // Mapped by the server itself: no window manager to wait for.
  w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
  if (translucent) w->setAttribute(Qt::WA_TranslucentBackground);
  w->setGeometry(40, 40, 64, 48);
  w->show();
  xcb_connection_t* c = qtConnection();
  for (int i = 0; i < 250; ++i) {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    xcb_generic_error_t* e = nullptr;
    auto a = take(xcb_get_window_attributes_reply(
                      c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(w->winId())), &e), e);
    if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) break;
  }
  // Qt's own first paint and flush, before anything is drawn over it.
  QEventLoop settle;
  QTimer::singleShot(50, &settle, &QEventLoop::quit);
  settle.exec();
  return w;
}

// The window's pixels as the server holds them, premultiplied ARGB.
QImage readBack(uint64_t window, int width, int height) {
  xcb_connection_t* c = qtConnection();
  xcb_generic_error_t* e = nullptr;
  const auto asked = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_window_t>(window), 0, 0,
                                   static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u);
  Freed<xcb_get_image_reply_t> reply{xcb_get_image_reply(c, asked, &e)};
  if (e) ADD_FAILURE() << "GetImage failed: X error " << static_cast<int>(e->error_code);
  std::free(e);
  if (!reply) return {};
  EXPECT_EQ(reply->depth, 32);
  return QImage(xcb_get_image_data(reply.p), width, height, width * 4, QImage::Format_ARGB32_Premultiplied).copy();
}

TEST(X11ImageSurface, KeptPixelsReachTheWindowUnchangedAndClearsMakeItTransparent) {
  ASSERT_NE(qtConnection(), nullptr) << "needs Qt on X11";
  auto window = shownWindow(true);
  auto surface = X11ImageSurface::create(window->winId());
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->window(), static_cast<uint64_t>(window->winId()));

  // A 20 x 10 gradient with every kind of alpha, cut from a wider image: the rows are not packed.
  QImage wide(32, 10, QImage::Format_ARGB32_Premultiplied);
  wide.fill(Qt::black);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      wide.setPixelColor(x + 6, y, QColor(x * 12, 255 - y * 20, 90, (x * 13 + y * 7) % 256));
    }
  }
  const QImage art = wide.copy(6, 0, 20, 10);
  const uint32_t image = surface->keep(wide.constBits() + 6 * 4, 20, 10, static_cast<int>(wide.bytesPerLine()));
  ASSERT_NE(image, 0u);

  // Everything cleared, then the image at (5, 7).
  const PixelRect all{0, 0, 64, 48};
  surface->show(image, 5, 7, {&all, 1});
  QImage shown = readBack(window->winId(), 64, 48);
  ASSERT_FALSE(shown.isNull());
  EXPECT_TRUE(shown.copy(5, 7, 20, 10) == art) << "the kept pixels changed on their way";
  EXPECT_EQ(shown.pixel(4, 7), 0u);
  EXPECT_EQ(shown.pixel(25, 16), 0u);
  EXPECT_EQ(shown.pixel(63, 47), 0u);

  // Shown again elsewhere: only what the clear names goes, the rest stays.
  const PixelRect oldPlace{5, 7, 20, 10};
  surface->show(image, 30, 20, {&oldPlace, 1});
  shown = readBack(window->winId(), 64, 48);
  EXPECT_TRUE(shown.copy(30, 20, 20, 10) == art);
  QImage transparent(20, 10, QImage::Format_ARGB32_Premultiplied);
  transparent.fill(Qt::transparent);
  EXPECT_TRUE(shown.copy(5, 7, 20, 10) == transparent) << "the old place was not cleared";

  // Images that cannot be: nothing kept, nothing sent.
  EXPECT_EQ(surface->keep(nullptr, 20, 10, 80), 0u);
  EXPECT_EQ(surface->keep(wide.constBits(), 0, 10, 128), 0u);
  EXPECT_EQ(surface->keep(wide.constBits(), 40, 10, 128), 0u) << "a stride shorter than a row";
  surface->drop(image);
  surface->drop(image);  // twice: nothing happens
  surface->show(image, 0, 0, {});  // a dropped image: nothing happens
  xcb_generic_error_t* error = nullptr;
  auto sync = take(xcb_get_input_focus_reply(qtConnection(), xcb_get_input_focus(qtConnection()), &error), error);
  EXPECT_TRUE(static_cast<bool>(sync));
}

TEST(X11ImageSurface, NoSurfaceForAnOpaqueWindowOrNoWindow) {
  ASSERT_NE(qtConnection(), nullptr) << "needs Qt on X11";
  auto opaque = shownWindow(false);
  EXPECT_EQ(X11ImageSurface::create(opaque->winId()), nullptr) << "a 24-bit window cannot take ARGB bytes";
  EXPECT_EQ(X11ImageSurface::create(0), nullptr);
}

}  // namespace
}  // namespace tibbly::platform::x11
