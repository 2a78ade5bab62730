// The program icon decoded without Qt's image plugins: the pixels as drawn, and nothing from bytes
// that are not a whole PNG of an icon's size.
#include "shell/platform/qt/png_icon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <string>

#include "shell/image/png_writer.h"

namespace tibbly::platform::qt {
namespace {

// Opaque red on the left half, half-transparent blue on the right.
QByteArray twoHalves(uint32_t width, uint32_t height) {
  auto png = image::rgbaPngBytes(width, height, [width](uint32_t, unsigned char* row) {
    for (uint32_t x = 0; x < width; ++x) {
      unsigned char* p = row + 4 * x;
      const bool left = x < width / 2;
      p[0] = left ? 255 : 0;
      p[1] = 0;
      p[2] = left ? 0 : 255;
      p[3] = left ? 255 : 128;
    }
  });
  EXPECT_TRUE(png.ok());
  return png ? QByteArray::fromStdString(*png) : QByteArray();
}

TEST(PngIcon, ThePixelsAndTheirAlphaAreKept) {
  const QIcon icon = iconFromPng(twoHalves(128, 128));
  ASSERT_FALSE(icon.isNull());
  const QImage image = icon.pixmap(QSize(128, 128)).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(image.size(), QSize(128, 128));
  EXPECT_EQ(image.pixel(10, 64), qRgba(255, 0, 0, 255));
  const QRgb right = image.pixel(100, 64);
  EXPECT_EQ(qAlpha(right), 128);
  EXPECT_EQ(qRed(right), 0);
  EXPECT_GE(qBlue(right), 254);  // premultiplied and back
}

TEST(PngIcon, NothingFromBytesThatAreNotAWholeIconSizedPng) {
  const QByteArray whole = twoHalves(64, 64);
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"empty", QByteArray()},
      {"not a PNG", QByteArray("GIF89a not a png at all")},
      {"cut short", whole.left(whole.size() / 2)},
      {"larger than an icon", twoHalves(1025, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(iconFromPng(c.bytes).isNull());
  }
  EXPECT_TRUE(iconFromPngResource(":/no/such/icon.png").isNull());
}

}  // namespace
}  // namespace tibbly::platform::qt
