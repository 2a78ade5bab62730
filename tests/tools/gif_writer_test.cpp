// The preview GIF writer, read back by Qt's own GIF decoder: exact pixels where the frames hold at
// most 256 colours (noise makes the LZW table fill and restart many times), delays, looping, and
// the delays that keep a state's timing.
#include <gtest/gtest.h>

#include <QImageReader>
#include <QTemporaryDir>
#include <random>

#include "tools/gif_writer.h"

namespace tibbly::tools {
namespace {

QImage noise(int w, int h, int colours, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<QRgb> palette;
  for (int i = 0; i < colours; ++i) {
    // Distinct 5-bit-per-channel colours, so each is a palette entry of its own.
    palette.push_back(qRgb((i * 37 % 32) * 8, (i * 11 % 32) * 8, (i / 32 % 32) * 8 + (i % 2) * 128));
  }
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) img.setPixel(x, y, palette[random() % palette.size()]);
  }
  return img;
}

struct ReadBack {
  std::vector<QImage> frames;
  std::vector<int> delaysMs;
  int loopCount = 0;
};

ReadBack readBack(const QString& path) {
  QImageReader reader(path, "gif");
  ReadBack out;
  out.loopCount = reader.loopCount();
  for (QImage img = reader.read(); !img.isNull(); img = reader.read()) {
    out.frames.push_back(img.convertToFormat(QImage::Format_RGB32));
    out.delaysMs.push_back(reader.nextImageDelay());
    if (!reader.canRead()) break;
  }
  return out;
}

TEST(GifWriter, FramesComeBackExactlyWithTheirDelays) {
  struct Case {
    const char* what;
    std::vector<QImage> images;
    std::vector<int> delays;
    bool loop;
  };
  QImage flat(64, 48, QImage::Format_RGB32);
  flat.fill(qRgb(40, 200, 120));
  const std::vector<Case> cases = {
      {"noise of 256 colours, table restarts", {noise(300, 200, 256, 1), noise(300, 200, 256, 2)}, {13, 12}, true},
      {"noise of 2 colours", {noise(97, 31, 2, 3)}, {50}, false},
      {"one colour: long runs", {flat, flat}, {2, 1000}, true},
      {"one pixel", {noise(1, 1, 1, 4)}, {10}, false},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<GifFrame> frames;
    for (size_t i = 0; i < c.images.size(); ++i) frames.push_back({c.images[i], c.delays[i]});
    const QString path = dir.filePath("out.gif");
    ASSERT_TRUE(writeGif(path.toStdString(), frames, c.loop));
    EXPECT_FALSE(QFile::exists(path + ".partial"));
    const ReadBack back = readBack(path);
    ASSERT_EQ(back.frames.size(), c.images.size());
    for (size_t i = 0; i < c.images.size(); ++i) {
      const QImage& want = c.images[i];
      int firstDiff = -1;
      for (int p = 0; p < want.width() * want.height() && firstDiff < 0; ++p) {
        if (back.frames[i].pixel(p % want.width(), p / want.width()) != want.pixel(p % want.width(), p / want.width())) {
          firstDiff = p;
        }
      }
      EXPECT_EQ(firstDiff, -1) << "frame " << i << " differs first at pixel " << firstDiff;
      EXPECT_EQ(back.delaysMs[i], c.delays[i] * 10) << "frame " << i;
    }
    EXPECT_EQ(back.loopCount, c.loop ? -1 : 0);
  }
}

TEST(GifWriter, ManyColoursAreApproximatedClosely) {
  QImage gradient(256, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 256; ++x) gradient.setPixel(x, y, qRgb(x, y * 4, 255 - x));
  }
  QTemporaryDir dir;
  const QString path = dir.filePath("g.gif");
  ASSERT_TRUE(writeGif(path.toStdString(), {{gradient, 10}}, false));
  const ReadBack back = readBack(path);
  ASSERT_EQ(back.frames.size(), 1u);
  int worst = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 256; ++x) {
      const QRgb a = gradient.pixel(x, y), b = back.frames[0].pixel(x, y);
      worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    }
  }
  EXPECT_LE(worst, 24);
}

TEST(GifWriter, RefusesWhatItCannotWrite) {
  QImage a(8, 8, QImage::Format_RGB32), b(9, 8, QImage::Format_RGB32);
  a.fill(Qt::red);
  b.fill(Qt::red);
  QTemporaryDir dir;
  EXPECT_FALSE(writeGif(dir.filePath("none.gif").toStdString(), {}, true));
  EXPECT_FALSE(writeGif(dir.filePath("mixed.gif").toStdString(), {{a, 10}, {b, 10}}, true));
  EXPECT_FALSE(writeGif(dir.filePath("missing/x.gif").toStdString(), {{a, 10}}, true));
  EXPECT_FALSE(QFile::exists(dir.filePath("mixed.gif")));
}

TEST(GifDelays, KeepTheStatesTiming) {
  struct Case {
    size_t frames;
    double fps;
    std::vector<int> delays;
  };
  const std::vector<Case> cases = {
      {8, 8, {13, 12, 13, 12, 13, 12, 13, 12}},  // 12.5 each, a second in all
      {3, 3, {33, 34, 33}},
      {6, 12, {8, 9, 8, 8, 9, 8}},
      {4, 60, {2, 2, 2, 2}},  // viewers slow anything shorter down
      {1, 0.1, {1000}},
  };
  for (const Case& c : cases) EXPECT_EQ(gifDelays(c.frames, c.fps), c.delays) << c.frames << " at " << c.fps;
}

}  // namespace
}  // namespace tibbly::tools
