#include "shell/platform/qt/png_icon.h"

#include <QImage>
#include <QPixmap>
#include <QResource>
#include <algorithm>
#include <cstring>

#include "shell/image/png_reader.h"

namespace tibbly::platform::qt {

namespace {

// An icon is small; anything larger is not one of ours.
constexpr uint32_t kMaxSide = 1024;

}  // namespace

QIcon iconFromPng(const QByteArray& png) {
  size_t offset = 0;
  image::PngReader reader([&](void* buffer, size_t n) {
    const size_t taken = std::min(n, static_cast<size_t>(png.size()) - offset);
    std::memcpy(buffer, png.constData() + offset, taken);
    offset += taken;
    return taken;
  });
  const auto size = reader.readHeader();
  if (!size || size->width == 0 || size->height == 0 || size->width > kMaxSide || size->height > kMaxSide) return {};
  QImage image(static_cast<int>(size->width), static_cast<int>(size->height), QImage::Format_RGBA8888);
  if (image.isNull()) return {};
  const auto decoded = reader.decodeRest([&](uint32_t y, const unsigned char* row) {
    std::memcpy(image.scanLine(static_cast<int>(y)), row, size_t{size->width} * 4);
  });
  if (!decoded) return {};
  return QIcon(QPixmap::fromImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
}

QIcon iconFromPngResource(const QString& path) {
  const QResource resource(path);
  return resource.isValid() ? iconFromPng(resource.uncompressedData()) : QIcon();
}

}  // namespace tibbly::platform::qt
