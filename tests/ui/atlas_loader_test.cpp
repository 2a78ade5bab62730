// Cutting frames out of an atlas while it is decoded: slicing, trimming, scaling, hit masks,
// where atlases may come from, and the shipped atlas itself.
#include "ui/pet/atlas_loader.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "shell/image/png_writer.h"
#include "ui/pet/pet_definition.h"

namespace tibbly::ui {
namespace {

// Three 64 x 64 frames side by side: red square, a green disc, an empty frame.
struct SmallAtlas {
  QTemporaryDir dir;
  std::string png = (dir.path() + "/atlas.png").toStdString();
  PetManifest manifest;
  Atlas atlas;

  SmallAtlas() {
    QImage image(192, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter g(&image);
    g.fillRect(10, 20, 30, 40, QColor(255, 0, 0));
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(QColor(0, 200, 0));
    g.setPen(Qt::NoPen);
    g.drawEllipse(QPointF(64 + 32, 32), 20, 20);
    g.end();
    // Alpha exactly at the threshold and one above, at known spots of the first frame.
    image.setPixelColor(0, 0, QColor(9, 9, 9, 24));
    image.setPixelColor(1, 0, QColor(9, 9, 9, 25));
    image.save(QString::fromStdString(png));
    manifest.frame = {64, 64};
    manifest.states["idle"] = {{"red", "green", "empty"}, 4, true, {}, {}, {}, {}};
    atlas.frames["red"] = {{0, 0, 64, 64}, false, false};
    atlas.frames["green"] = {{64, 0, 64, 64}, false, false};
    atlas.frames["empty"] = {{128, 0, 64, 64}, false, false};
    atlas.frames["unused"] = {{0, 0, 64, 64}, false, false};
  }
};

TEST(AtlasLoader, SlicesTrimsScalesAndMasks) {
  SmallAtlas a;
  auto loaded = loadAtlas(a.png, a.manifest, a.atlas, 0.5);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded->frames.count("unused"), 0u) << "frames no state plays are not kept";

  const LoadedFrame& red = loaded->frames.at("red");
  EXPECT_EQ(red.width, 64u);
  EXPECT_TRUE(red.opaqueAt(10, 20));
  EXPECT_TRUE(red.opaqueAt(39, 59));
  EXPECT_FALSE(red.opaqueAt(40, 20));
  EXPECT_FALSE(red.opaqueAt(0, 0)) << "alpha 24 does not catch the pointer";
  EXPECT_TRUE(red.opaqueAt(1, 0)) << "alpha 25 does";
  EXPECT_FALSE(red.opaqueAt(-1, 5));
  EXPECT_FALSE(red.opaqueAt(64, 5));
  // Trimmed to the visible pixels (the two faint ones at the top-left included), then halved.
  EXPECT_EQ(red.offset, QPoint(0, 0));
  EXPECT_EQ(red.image.size(), QSize(20, 30));
  EXPECT_EQ(red.image.pixelColor(12, 20), QColor(255, 0, 0));

  const LoadedFrame& green = loaded->frames.at("green");
  EXPECT_EQ(green.offset, QPoint(6, 6));
  EXPECT_EQ(green.image.size(), QSize(20, 20));
  const QColor g = green.image.pixelColor(10, 10);  // stored as RGB565: within a step of the source
  EXPECT_EQ(g.red(), 0);
  EXPECT_NEAR(g.green(), 200, 4);
  EXPECT_EQ(g.blue(), 0);
  EXPECT_EQ(g.alpha(), 255);
  EXPECT_TRUE(green.opaqueAt(32, 32));
  EXPECT_FALSE(green.opaqueAt(2, 2));

  const LoadedFrame& empty = loaded->frames.at("empty");
  EXPECT_TRUE(empty.image.isNull());
  EXPECT_FALSE(empty.opaqueAt(32, 32));
}

TEST(AtlasLoader, AnInterlacedAtlasGivesTheSameFrames) {
  SmallAtlas a;
  const QImage source = QImage(QString::fromStdString(a.png)).convertToFormat(QImage::Format_RGBA8888);
  const std::string interlacedPng = a.dir.filePath("interlaced.png").toStdString();
  std::FILE* out = std::fopen(interlacedPng.c_str(), "wb");
  ASSERT_TRUE(out);
  image::PngWriteOptions options;
  options.interlaced = true;
  auto written = image::writeRgbaPng(out, 192, 64, [&](uint32_t y, unsigned char* rgba) {
    std::memcpy(rgba, source.constScanLine(static_cast<int>(y)), 192 * 4);
  }, options);
  std::fclose(out);
  ASSERT_TRUE(written.ok()) << written.error();

  auto plain = loadAtlas(a.png, a.manifest, a.atlas, 0.5);
  auto interlaced = loadAtlas(interlacedPng, a.manifest, a.atlas, 0.5);
  ASSERT_TRUE(plain.ok() && interlaced.ok()) << (interlaced.ok() ? "" : interlaced.error());
  for (const auto& [name, frame] : plain->frames) {
    const LoadedFrame& other = interlaced->frames.at(name);
    EXPECT_EQ(other.image, frame.image) << name;
    EXPECT_EQ(other.mask, frame.mask) << name;
    EXPECT_EQ(other.offset, frame.offset) << name;
  }
}

TEST(AtlasLoader, Refusals) {
  SmallAtlas a;
  a.atlas.frames.erase("green");
  EXPECT_EQ(loadAtlas(a.png, a.manifest, a.atlas, 1).error(), "missing atlas frame: green");
  a.atlas.frames["green"] = {{150, 0, 64, 64}, false, false};
  EXPECT_EQ(loadAtlas(a.png, a.manifest, a.atlas, 1).error(), "atlas frame green is outside atlas image");
  a.atlas.frames["green"] = {{64, 0, 64, 64}, false, false};
  EXPECT_EQ(loadAtlas(a.png, a.manifest, a.atlas, 0).error(), "invalid display scale");
  QFile(QString::fromStdString(a.png)).resize(300);
  EXPECT_EQ(loadAtlas(a.png, a.manifest, a.atlas, 1).error().rfind("invalid atlas image: ", 0), 0u);
}

TEST(AtlasSources, OnlyTheShippedPackageAndThePetsFolder) {
  QTemporaryDir root;
  const QString appData = root.path() + "/appdata";
  QDir().mkpath(appData + "/pets/cat-2");
  QFile(appData + "/pets/cat-2/atlas.png").open(QIODevice::WriteOnly);
  QFile(appData + "/settings.json").open(QIODevice::WriteOnly);
  QFile::link(appData + "/settings.json", appData + "/pets/cat-2/escape.png");
  AtlasSources sources(":/pets/cat-demo/runtime", appData.toStdString());

  EXPECT_EQ(*sources.resolve("/pets/cat-demo/runtime/atlas.png"), ":/pets/cat-demo/runtime/atlas.png");
  const std::string inside = "file://" + (appData + "/pets/cat-2/atlas.png").toStdString() + "?revision=abc";
  ASSERT_TRUE(sources.resolve(inside).ok()) << sources.resolve(inside).error();
  for (const std::string& refused :
       {std::string("/pets/cat-demo/runtime/../../settings.json"), std::string("/pets/other/atlas.png"),
        "file://" + (appData + "/settings.json").toStdString(), "file://" + (appData + "/pets/../settings.json").toStdString(),
        "file://" + (appData + "/pets/cat-2/escape.png").toStdString(), std::string("https://example.invalid/atlas.png"),
        std::string("atlas.png")}) {
    EXPECT_FALSE(sources.resolve(refused).ok()) << refused;
  }
  EXPECT_TRUE(sources.read("/pets/cat-demo/runtime/pet.json").ok());
  EXPECT_EQ(sources.read("/pets/cat-demo/runtime/nothing.json").error(), "404");
}

TEST(ShippedAtlas, EveryFrameIsVisibleAndStandsOnTheAnchorRow) {
  AtlasSources sources(":/pets/cat-demo/runtime", "");
  const PreparedPetPackage pkg = loadShippedPetPackage([&](const std::string& url) { return sources.read(url); });
  ASSERT_FALSE(pkg.isCodeDrawn());
  auto atlasJson = sources.read(pkg.atlasJsonUrl);
  ASSERT_TRUE(atlasJson.ok());
  auto atlas = atlasFromJson(nlohmann::json::parse(*atlasJson));
  ASSERT_TRUE(atlas.ok()) << atlas.error();
  const double scale = 160.0 / 512;
  auto loaded = loadAtlas(*sources.resolve(pkg.atlasUrl), pkg.manifest, *atlas, scale);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ASSERT_EQ(loaded->frames.size(), 133u);
  for (const auto& [name, f] : loaded->frames) {
    ASSERT_FALSE(f.image.isNull()) << name << " is empty";
    int opaque = 0, lowest = -1;
    for (int y = 0; y < 512; ++y) {
      for (int x = 0; x < 512; ++x) {
        if (f.opaqueAt(x, y)) {
          ++opaque;
          lowest = y;
        }
      }
    }
    EXPECT_GT(opaque, 10000) << name << " shows too little of the cat";
    EXPECT_LE(lowest, 500) << name << ": the cat reaches below the ground";
    // Nothing touches the frame's edges: no part of the cat is cut off.
    for (int i = 0; i < 512; ++i) {
      ASSERT_FALSE(f.opaqueAt(0, i) || f.opaqueAt(511, i) || f.opaqueAt(i, 0)) << name << " is clipped";
    }
  }
  // States that stand, sit or lie keep their paws (or body) on the ground: the lowest opaque
  // row is the anchor row, give or take the outline.
  for (const char* state : {"idle", "walk", "sit", "sleep", "eat", "knead", "type", "stretch", "annoyed", "crawl",
                            "roll", "tail_annoyed"}) {
    for (const auto& frame : pkg.manifest.states.at(state).frames) {
      const LoadedFrame& f = loaded->frames.at(frame);
      int lowest = -1;
      for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512 && lowest < y; ++x) {
          if (f.opaqueAt(x, y)) lowest = y;
        }
      }
      EXPECT_NEAR(lowest, 494, 6) << frame;
    }
  }
}

}  // namespace
}  // namespace tibbly::ui
