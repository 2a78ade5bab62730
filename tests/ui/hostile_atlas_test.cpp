// Packages built to exhaust the pet window's atlas loader, each loaded in a child process under an
// address-space limit: every one ends with its error (or loads, bounded), none ends the process.
#include <gtest/gtest.h>

#include <QProcess>
#include <cstring>

#include <nlohmann/json.hpp>

#include "format/pet_states.h"
#include "shell/image/png_writer.h"
#include "tests/support/package_fixtures.h"

namespace tibbly {
namespace {

constexpr int kAddressSpaceMiB = 1536;

struct Hostile {
  nlohmann::json manifest;
  std::string atlasJson;
  uint32_t width = 64, height = 64;
};

// A manifest of `frame` x `frame` frames whose states play `names` (spread over the 28 states,
// at most 256 each).
nlohmann::json manifestPlaying(const std::vector<std::string>& names, uint32_t frame) {
  nlohmann::json states = nlohmann::json::object();
  for (size_t i = 0; i < names.size(); ++i) {
    auto& state = states[kPetStateNames[(i / 256) % kPetStateNames.size()]];
    if (state.is_null()) state = {{"frames", nlohmann::json::array()}, {"fps", 8}, {"loop", true}};
    state["frames"].push_back(names[i]);
  }
  const double f = frame;
  return {{"schemaVersion", 1}, {"id", "hostile"}, {"name", "Hostile"}, {"author", "Tests"}, {"license", "CC0-1.0"},
          {"assets", {{"atlas", "atlas.png"}, {"atlasJson", "atlas.json"}}},
          {"frame", {{"width", frame}, {"height", frame}}},
          {"display", {{"defaultVisibleHeight", 160}, {"sizePresets", {{"S", 128}, {"M", 160}, {"L", 192}}},
                       {"contentBox", {{"x", 0}, {"y", 0}, {"width", f}, {"height", f}}},
                       {"anchor", {{"x", f / 2}, {"y", f}}},
                       {"hitbox", {{"x", 0}, {"y", 0}, {"width", f}, {"height", f}}}}},
          {"states", states}};
}

// `count` names; name i at rect(i).
Hostile framesAt(size_t count, uint32_t frame, const std::function<std::array<uint32_t, 2>(size_t)>& place,
                 uint32_t width, uint32_t height) {
  std::vector<std::string> names;
  nlohmann::json frames = nlohmann::json::object();
  for (size_t i = 0; i < count; ++i) {
    names.push_back("f" + std::to_string(i));
    const auto [x, y] = place(i);
    frames[names.back()] = {{"frame", {{"x", x}, {"y", y}, {"w", frame}, {"h", frame}}}};
  }
  return {manifestPlaying(names, frame), nlohmann::json{{"frames", frames}}.dump(), width, height};
}

void writePackage(const std::string& dir, const Hostile& h) {
  test::writeFile(dir + "/pet.json", h.manifest.dump());
  test::writeFile(dir + "/atlas.json", h.atlasJson);
  // An opaque square in the middle of every frame-sized tile: small on disk, big when cut.
  auto png = image::rgbaPngBytes(h.width, h.height, [&](uint32_t y, unsigned char* rgba) {
    std::memset(rgba, 0, size_t{h.width} * 4);
    for (uint32_t x = 0; x < h.width; ++x) {
      if ((x % 64) > 8 && (x % 64) < 56 && (y % 64) > 8 && (y % 64) < 56) {
        rgba[x * 4] = 200;
        rgba[x * 4 + 3] = 255;
      }
    }
  });
  ASSERT_TRUE(png.ok()) << png.error();
  test::writeFile(dir + "/atlas.png", *png);
}

struct Outcome {
  bool exitedNormally = false;
  int code = -1;
  std::vector<std::string> lines;
};

Outcome probe(const std::string& package, double scale, const std::string& cacheDir = {}) {
  QProcess p;
  QStringList args{QString::number(kAddressSpaceMiB), QString::fromStdString(package), QString::number(scale)};
  if (!cacheDir.empty()) args << QString::fromStdString(cacheDir);
  p.start(TIBBLY_ATLAS_PROBE, args);
  Outcome o;
  if (!p.waitForFinished(300000)) {
    p.kill();
    p.waitForFinished();
    return o;
  }
  o.exitedNormally = p.exitStatus() == QProcess::NormalExit;
  o.code = p.exitCode();
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    if (!line.isEmpty()) o.lines.push_back(line.toStdString());
  }
  const QByteArray err = p.readAllStandardError();
  if (!o.exitedNormally || o.code != 0) std::fprintf(stderr, "%s\n", err.constData());
  return o;
}

TEST(HostileAtlas, EachEndsWithItsErrorAndNoneEndsTheProcess) {
  const uint32_t big = 2048;
  const std::string deep = std::string(3'000'000, '[') + std::string(3'000'000, ']');
  struct Case {
    const char* what;
    Hostile package;
    double scale;
    std::string expected;  // the start of each printed line
    std::vector<std::string> more = {};
  };
  Hostile deepAtlas = framesAt(2, 64, [](size_t i) { return std::array<uint32_t, 2>{uint32_t(i) * 64, 0}; }, 128, 64);
  deepAtlas.atlasJson = deep;
  Hostile zero = framesAt(1, 64, [](size_t) { return std::array<uint32_t, 2>{0, 0}; }, 64, 64);
  zero.atlasJson = R"({"frames":{"f0":{"frame":{"x":0,"y":0,"w":0,"h":64}}}})";
  const Case cases[] = {
      // 7,168 names (every state's 256 frames) on one 2048 x 2048 rectangle: cut once, shared.
      {"aliased frames", framesAt(28 * 256, big, [](size_t) { return std::array<uint32_t, 2>{0, 0}; }, big, big),
       0.5, "ok 7168 "},
      // 600 rectangles one pixel apart: all distinct, far beyond what an atlas of the format holds.
      {"overlapping distinct rectangles", framesAt(600, big, [](size_t i) { return std::array<uint32_t, 2>{uint32_t(i), 0}; },
                                                   big + 600, big),
       0.5, "error: atlas needs "},
      {"a scale far beyond the frame", framesAt(1, big, [](size_t) { return std::array<uint32_t, 2>{0, 0}; }, big, big),
       40, "error: atlas needs "},
      {"atlas.json nested millions deep", deepAtlas, 1,
       "error: invalid atlas.json: parse error at line 1, column 65: nesting deeper than 64 levels"},
      {"an empty rectangle", zero, 1, "error: atlas frame f0 has no pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    writePackage(dir.path, c.package);
    const Outcome o = probe(dir.path, c.scale, dir.path + "/cache");
    ASSERT_TRUE(o.exitedNormally) << "the loader took the process down";
    EXPECT_EQ(o.code, 0);
    ASSERT_FALSE(o.lines.empty());
    for (const std::string& line : o.lines) EXPECT_EQ(line.rfind(c.expected, 0), 0u) << line;
    if (c.expected.rfind("error: atlas needs ", 0) == 0) {
      EXPECT_NE(o.lines[0].find("more than the 384 MiB allowed"), std::string::npos) << o.lines[0];
    }
  }
}

TEST(HostileAtlas, AliasedFramesShareOneCutFrameAlsoFromTheCache) {
  test::TempDir dir;
  writePackage(dir.path, framesAt(28 * 256, 2048, [](size_t) { return std::array<uint32_t, 2>{0, 0}; }, 2048, 2048));
  const Outcome o = probe(dir.path, 0.5, dir.path + "/cache");
  ASSERT_TRUE(o.exitedNormally);
  ASSERT_EQ(o.lines.size(), 2u) << "cut, then read back from the cache";
  for (const std::string& line : o.lines) {
    unsigned long names = 0, bytes = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "ok %lu %lu", &names, &bytes), 2) << line;
    EXPECT_EQ(names, 7168u);
    // One frame at display scale and one mask: about 1.5 MB, not 7,168 copies of them.
    EXPECT_LT(bytes, 4u << 20) << line;
  }
}

TEST(HostileAtlas, TheShippedCatFitsItsBudgetAtEverySize) {
  // The shipped atlas is larger than an import may be: three device pixels per point at the
  // largest preset (192 of 512 frame pixels) still loads.
  for (const double scale : {0.3125, 0.75, 1.125}) {
    SCOPED_TRACE(scale);
    const Outcome o = probe("shipped", scale);
    ASSERT_TRUE(o.exitedNormally);
    ASSERT_EQ(o.lines.size(), 1u);
    EXPECT_EQ(o.lines[0].rfind("ok 133 ", 0), 0u) << o.lines[0];
  }
}

}  // namespace
}  // namespace tibbly
