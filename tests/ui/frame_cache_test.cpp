// The on-disk frame cache: what is read back is exactly what was written; a damaged, foreign or
// truncated entry reads as a miss (and is then rebuilt); pruning keeps the entry in use.
#include "ui/pet/frame_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tibbly::ui {
namespace {

LoadedAtlas sampleAtlas() {
  LoadedAtlas a;
  a.scale = 0.3125;
  LoadedFrame f;
  f.width = 9;
  f.height = 3;
  f.offset = QPoint(2, 1);
  f.mask = {0xA5, 0x0F, 0xFF, 0x01};
  QImage img(5, 2, QImage::Format_ARGB8565_Premultiplied);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) img.setPixelColor(x, y, QColor(40 * x, 100 * y, 7, 200));
  f.image = img;
  a.frames["idle_0"] = f;
  LoadedFrame empty;  // a frame with no visible pixel
  empty.width = 4;
  empty.height = 2;
  empty.mask = {0};
  a.frames["idle_1"] = empty;
  return a;
}

TEST(FrameCache, RoundTripsExactly) {
  QTemporaryDir dir;
  FrameCache cache(dir.path() + "/cache");
  EXPECT_FALSE(cache.read("k").has_value());
  const LoadedAtlas a = sampleAtlas();
  ASSERT_TRUE(cache.write("k", a));
  auto back = cache.read("k");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->scale, a.scale);
  ASSERT_EQ(back->frames.size(), 2u);
  const LoadedFrame& f = back->frames.at("idle_0");
  EXPECT_EQ(f.offset, QPoint(2, 1));
  EXPECT_EQ(f.mask, a.frames.at("idle_0").mask);
  EXPECT_EQ(f.width, 9u);
  EXPECT_EQ(f.image, a.frames.at("idle_0").image);
  EXPECT_TRUE(back->frames.at("idle_1").image.isNull());
}

// The loader drops the frames it cut only once they are stored: a cache that cannot be written
// must say so.
TEST(FrameCache, AWriteThatCannotLandSaysSo) {
  QTemporaryDir dir;
  QFile blocker(dir.path() + "/cache");  // a file where the cache's folder belongs
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_FALSE(FrameCache(dir.path() + "/cache").write("k", sampleAtlas()));
  EXPECT_FALSE(FrameCache(QString()).write("k", sampleAtlas()));
}

TEST(FrameCache, DamagedForeignAndTruncatedEntriesAreMisses) {
  QTemporaryDir dir;
  FrameCache cache(dir.path());
  cache.write("k", sampleAtlas());
  QFile file(cache.pathFor("k"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray good = file.readAll();
  file.close();
  auto rewrite = [&](const QByteArray& bytes) {
    QFile f(cache.pathFor("k"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  };
  QByteArray flipped = good;
  flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x40);
  const QByteArray cases[] = {flipped, good.left(good.size() - 9), good + "x", QByteArray(), QByteArray(64, 'x')};
  for (const QByteArray& bytes : cases) {
    rewrite(bytes);
    EXPECT_FALSE(cache.read("k").has_value()) << bytes.size();
  }
  // A FIFO under the entry's name is a miss at once, not a read that waits for a writer.
  QFile::remove(cache.pathFor("k"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(cache.pathFor("k")).constData(), 0600), 0);
  EXPECT_FALSE(cache.read("k").has_value());
  QFile::remove(cache.pathFor("k"));
  // Another key's file under this key's name (a hash collision) is not taken either.
  FrameCache(dir.path()).write("other", sampleAtlas());
  QFile::remove(cache.pathFor("k"));
  ASSERT_TRUE(QFile::copy(cache.pathFor("other"), cache.pathFor("k")));
  EXPECT_FALSE(cache.read("k").has_value());
}

TEST(FrameCache, TheFramesAStartShowsFirstAreHandedOverFirst) {
  QTemporaryDir dir;
  FrameCache cache(dir.path());
  cache.write("k", sampleAtlas(), {"idle_1"});
  QFile file(cache.pathFor("k"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray good = file.readAll();
  file.close();

  struct Case {
    const char* name;
    qsizetype flip;  // the byte to damage, or -1 (the header takes 21 bytes, then the early section)
    bool early;  // whether the early frames are handed over
    bool whole;  // whether the whole entry is read
  };
  const Case cases[] = {
      {"intact", -1, true, true},
      {"the rest damaged", good.size() - 10, true, false},
      {"the early frames damaged", 40, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes = good;
    if (c.flip >= 0) bytes[c.flip] = static_cast<char>(bytes[c.flip] ^ 0x01);
    QFile f(cache.pathFor("k"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    std::vector<std::string> early;
    const auto whole = cache.read("k", [&](const LoadedAtlas& first) {
      for (const auto& [name, frame] : first.frames) early.push_back(name);
    });
    EXPECT_EQ(early, c.early ? std::vector<std::string>{"idle_1"} : std::vector<std::string>{});
    EXPECT_EQ(whole.has_value(), c.whole);
    if (whole) {
      EXPECT_EQ(whole->frames.size(), 2u);
    }
  }
}

TEST(FrameCache, PruneKeepsTheEntryInUseAndTheNewest) {
  QTemporaryDir dir;
  FrameCache cache(dir.path());
  for (int i = 0; i < 5; ++i) cache.write("k" + std::to_string(i), sampleAtlas());
  cache.prune("k0", 2);
  EXPECT_TRUE(cache.read("k0").has_value());
  EXPECT_EQ(QDir(dir.path()).entryList({"frames-*.bin"}, QDir::Files).size(), 3);
}

}  // namespace
}  // namespace tibbly::ui
