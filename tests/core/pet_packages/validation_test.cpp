// Validation of unpacked package directories: every rule family, in the order the rules run.
#include "core/pet_packages/validation.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "tests/support/package_fixtures.h"

namespace tibbly::core::packages {
namespace {

using nlohmann::json;
using test::PngSpec;

struct Case {
  const char* what;
  std::function<void(json& manifest, json& atlas, PngSpec& png)> change;
  std::string expected;  // "" = valid; a trailing '*' matches a prefix
};

void expectMessage(const Expected<PetManifest>& r, const std::string& expected, const std::string& what) {
  if (expected.empty()) {
    EXPECT_TRUE(r.ok()) << what << ": " << (r.ok() ? "" : r.error());
    return;
  }
  ASSERT_FALSE(r.ok()) << what << ": expected " << expected;
  if (expected.back() == '*') {
    EXPECT_EQ(r.error().rfind(expected.substr(0, expected.size() - 1), 0), 0u) << what << ": " << r.error();
  } else {
    EXPECT_EQ(r.error(), expected) << what;
  }
}

void runCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    test::TempDir dir;
    json manifest = test::validManifest();
    json atlas = test::validAtlas();
    PngSpec png;
    c.change(manifest, atlas, png);
    test::writePackage(dir.path, manifest, atlas, png);
    expectMessage(validate_package_files(dir.path), c.expected, c.what);
  }
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Validation, ManifestIdentityAndTexts) {
  runCases({
      {"valid", [](json&, json&, PngSpec&) {}, ""},
      {"id a", [](json& m, json&, PngSpec&) { m["id"] = "a"; }, ""},
      {"id 64", [](json& m, json&, PngSpec&) { m["id"] = std::string(64, 'a'); }, ""},
      {"id with the last letter and both ends of the digits", [](json& m, json&, PngSpec&) { m["id"] = "z0-9"; }, ""},
      {"id -cat", [](json& m, json&, PngSpec&) { m["id"] = "-cat"; }, "invalid pet id: -cat"},
      {"id cat-", [](json& m, json&, PngSpec&) { m["id"] = "cat-"; }, "invalid pet id: cat-"},
      {"id ca--t", [](json& m, json&, PngSpec&) { m["id"] = "ca--t"; }, "invalid pet id: ca--t"},
      {"id Cat", [](json& m, json&, PngSpec&) { m["id"] = "Cat"; }, "invalid pet id: Cat"},
      {"id cat_2", [](json& m, json&, PngSpec&) { m["id"] = "cat_2"; }, "invalid pet id: cat_2"},
      {"id empty", [](json& m, json&, PngSpec&) { m["id"] = ""; }, "invalid pet id: "},
      {"id 65", [](json& m, json&, PngSpec&) { m["id"] = std::string(65, 'a'); }, "invalid pet id: " + std::string(65, 'a')},
      {"reserved", [](json& m, json&, PngSpec&) { m["id"] = "zizer-izuzari"; }, "reserved pet id: zizer-izuzari"},
      {"schema 2", [](json& m, json&, PngSpec&) { m["schemaVersion"] = 2; }, "unsupported pet schema version: 2"},
      {"schema -1", [](json& m, json&, PngSpec&) { m["schemaVersion"] = -1; }, "invalid pet.json: *"},
      {"schema 1.5", [](json& m, json&, PngSpec&) { m["schemaVersion"] = 1.5; }, "invalid pet.json: *"},
      {"name 80 CJK", [](json& m, json&, PngSpec&) { m["name"] = repeat("猫", 80); }, ""},
      {"name 81 CJK", [](json& m, json&, PngSpec&) { m["name"] = repeat("猫", 81); },
       "invalid name: \"" + repeat("猫", 81) + "\""},
      {"name tab", [](json& m, json&, PngSpec&) { m["name"] = "a\tb"; }, "invalid name: \"a\\tb\""},
      {"name empty", [](json& m, json&, PngSpec&) { m["name"] = ""; }, "invalid name: \"\""},
      {"name bell quote", [](json& m, json&, PngSpec&) { m["name"] = std::string("a\x07\"\\"); },
       "invalid name: \"a\\u{7}\\\"\\\\\""},
      {"name C1 control", [](json& m, json&, PngSpec&) { m["name"] = "a\u0085"; }, "invalid name: \"a\\u{85}\""},
      // The borders of the two control ranges, U+0000-U+001F and U+007F-U+009F.
      {"name U+001F", [](json& m, json&, PngSpec&) { m["name"] = "a\u001f"; }, "invalid name: \"a\\u{1f}\""},
      {"name U+007E", [](json& m, json&, PngSpec&) { m["name"] = "a~"; }, ""},
      {"name U+007F", [](json& m, json&, PngSpec&) { m["name"] = "a\u007f"; }, "invalid name: \"a\\u{7f}\""},
      {"name U+009F", [](json& m, json&, PngSpec&) { m["name"] = "a\u009f"; }, "invalid name: \"a\\u{9f}\""},
      {"name U+00A0", [](json& m, json&, PngSpec&) { m["name"] = "a\u00a0"; }, ""},
      {"author 121", [](json& m, json&, PngSpec&) { m["author"] = std::string(121, 'x'); },
       "invalid author: \"" + std::string(121, 'x') + "\""},
      {"license nul", [](json& m, json&, PngSpec&) { m["license"] = std::string("a\0b", 3); },
       "invalid license: \"a\\0b\""},
      {"assets", [](json& m, json&, PngSpec&) { m["assets"]["atlas"] = "sheet.png"; },
       "pet assets must be atlas.png and atlas.json"},
      {"frame 0x512", [](json& m, json&, PngSpec&) { m["frame"] = {{"width", 0}, {"height", 512}}; },
       "invalid frame size: 0x512"},
      {"frame 2049", [](json& m, json&, PngSpec&) { m["frame"] = {{"width", 64}, {"height", 2049}}; },
       "invalid frame size: 64x2049"},
      {"frame 2048 passes its own rule",
       [](json& m, json&, PngSpec&) { m["frame"] = {{"width", 2048}, {"height", 2048}}; },
       "atlas frame idle_0 has size 64x64, expected 2048x2048"},
      {"frame 1x1 passes its own rule", [](json& m, json&, PngSpec&) {
         m["frame"] = {{"width", 1}, {"height", 1}};
         m["display"]["contentBox"] = m["display"]["hitbox"] = {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}};
         m["display"]["anchor"] = {{"x", 1}, {"y", 1}};
       }, "atlas frame idle_0 has size 64x64, expected 1x1"},
      {"frame width float", [](json& m, json&, PngSpec&) { m["frame"]["width"] = 64.0; }, "invalid pet.json: *"},
  });
}

TEST(Validation, DisplayRules) {
  runCases({
      {"S invalid and M missing",
       [](json& m, json&, PngSpec&) { m["display"]["sizePresets"] = {{"S", 0}, {"L", 64}}; },
       "display sizePresets.M is missing"},
      {"extra XL", [](json& m, json&, PngSpec&) { m["display"]["sizePresets"]["XL"] = 80; },
       "display sizePresets must contain only S, M and L"},
      {"height 512", [](json& m, json&, PngSpec&) { m["display"]["defaultVisibleHeight"] = 512; }, ""},
      {"height 1", [](json& m, json&, PngSpec&) { m["display"]["defaultVisibleHeight"] = 1; }, ""},
      {"height 512.5", [](json& m, json&, PngSpec&) { m["display"]["defaultVisibleHeight"] = 512.5; },
       "invalid display defaultVisibleHeight: 512.5"},
      {"height 600", [](json& m, json&, PngSpec&) { m["display"]["defaultVisibleHeight"] = 600; },
       "invalid display defaultVisibleHeight: 600"},
      {"L 0.5", [](json& m, json&, PngSpec&) { m["display"]["sizePresets"]["L"] = 0.5; },
       "invalid display sizePresets.L: 0.5"},
      {"content whole frame",
       [](json& m, json&, PngSpec&) { m["display"]["contentBox"] = {{"x", 0}, {"y", 0}, {"width", 64}, {"height", 64}}; },
       ""},
      {"content width 0", [](json& m, json&, PngSpec&) { m["display"]["contentBox"]["width"] = 0; },
       "display contentBox is outside frame"},
      {"content height 0", [](json& m, json&, PngSpec&) { m["display"]["contentBox"]["height"] = 0; },
       "display contentBox is outside frame"},
      {"hitbox too wide", [](json& m, json&, PngSpec&) { m["display"]["hitbox"]["width"] = 57; },
       "display hitbox is outside frame"},
      {"anchor at corner", [](json& m, json&, PngSpec&) { m["display"]["anchor"] = {{"x", 64}, {"y", 64}}; }, ""},
      {"anchor at origin", [](json& m, json&, PngSpec&) { m["display"]["anchor"] = {{"x", 0}, {"y", 0}}; }, ""},
      {"anchor outside", [](json& m, json&, PngSpec&) { m["display"]["anchor"] = {{"x", 64.5}, {"y", 0}}; },
       "display anchor is outside frame"},
      {"zones back", [](json& m, json&, PngSpec&) {
         m["display"]["interactionZones"] = json::array(
             {{{"id", "back"}, {"shape", "ellipse"}, {"x", 0}, {"y", 0}, {"width", 64}, {"height", 10}}});
       }, ""},
      {"zones null", [](json& m, json&, PngSpec&) { m["display"]["interactionZones"] = nullptr; }, ""},
      {"zone nose", [](json& m, json&, PngSpec&) {
         m["display"]["interactionZones"] = json::array(
             {{{"id", "nose"}, {"shape", "rect"}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}});
       }, "invalid interaction zone id: nose"},
      {"zone circle", [](json& m, json&, PngSpec&) {
         m["display"]["interactionZones"] = json::array(
             {{{"id", "head"}, {"shape", "circle"}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}});
       }, "invalid interaction zone shape: circle"},
      {"zone outside", [](json& m, json&, PngSpec&) {
         m["display"]["interactionZones"] = json::array(
             {{{"id", "tail"}, {"shape", "rect"}, {"x", 60}, {"y", 0}, {"width", 5}, {"height", 1}}});
       }, "interaction zone tail is outside frame"},
  });
}

TEST(Validation, AnimationRules) {
  runCases({
      {"fps 0.1", [](json& m, json&, PngSpec&) { m["states"]["idle"]["fps"] = 0.1; }, ""},
      {"fps 60", [](json& m, json&, PngSpec&) { m["states"]["idle"]["fps"] = 60; }, ""},
      {"fps 0.09", [](json& m, json&, PngSpec&) { m["states"]["idle"]["fps"] = 0.09; }, "invalid fps for state idle: 0.09"},
      {"fps 60.5", [](json& m, json&, PngSpec&) { m["states"]["walk"]["fps"] = 60.5; }, "invalid fps for state walk: 60.5"},
      {"hold max", [](json& m, json&, PngSpec&) { m["states"]["idle"]["holdMs"] = 3600000; }, ""},
      {"hold over", [](json& m, json&, PngSpec&) { m["states"]["idle"]["holdMs"] = 3600001; },
       "invalid animation limits for state idle"},
      {"hold -1", [](json& m, json&, PngSpec&) { m["states"]["idle"]["holdMs"] = -1; }, "invalid pet.json: *"},
      {"weight 0", [](json& m, json&, PngSpec&) { m["states"]["idle"]["weight"] = 0; }, ""},
      {"weight over", [](json& m, json&, PngSpec&) { m["states"]["idle"]["weight"] = 1000.5; },
       "invalid animation limits for state idle"},
      {"priority max", [](json& m, json&, PngSpec&) { m["states"]["walk"]["priority"] = 1000; }, ""},
      {"cooldown max", [](json& m, json&, PngSpec&) { m["states"]["walk"]["cooldownMs"] = 3600000; }, ""},
      {"weight max", [](json& m, json&, PngSpec&) { m["states"]["idle"]["weight"] = 1000; }, ""},
      {"priority over", [](json& m, json&, PngSpec&) { m["states"]["walk"]["priority"] = 1001; },
       "invalid animation limits for state walk"},
      {"cooldown over", [](json& m, json&, PngSpec&) { m["states"]["walk"]["cooldownMs"] = 3600001; },
       "invalid animation limits for state walk"},
      {"no idle", [](json& m, json&, PngSpec&) { m["states"].erase("idle"); }, "pet manifest must provide idle state"},
      {"dance", [](json& m, json&, PngSpec&) { m["states"]["dance"] = m["states"]["idle"]; }, "unsupported pet state: dance"},
      {"annoyed sorts before dance", [](json& m, json&, PngSpec&) {
         m["states"]["dance"] = m["states"]["idle"];
         m["states"]["annoyed"] = m["states"]["idle"];
         m["states"]["annoyed"]["fps"] = 0;
       }, "invalid fps for state annoyed: 0"},
      {"no frames", [](json& m, json&, PngSpec&) { m["states"]["idle"]["frames"] = json::array(); },
       "invalid frame count for state idle"},
      {"257 frames", [](json& m, json&, PngSpec&) {
         m["states"]["idle"]["frames"] = json::array();
         for (int i = 0; i < 257; ++i) m["states"]["idle"]["frames"].push_back("idle_0");
       }, "invalid frame count for state idle"},
      {"256 frames", [](json& m, json&, PngSpec&) {
         m["states"]["idle"]["frames"] = json::array();
         for (int i = 0; i < 256; ++i) m["states"]["idle"]["frames"].push_back("idle_0");
       }, ""},
      {"frame name newline", [](json& m, json&, PngSpec&) { m["states"]["walk"]["frames"] = {"a\nb"}; },
       "invalid frame name: \"a\\nb\""},
      {"loop missing", [](json& m, json&, PngSpec&) { m["states"]["idle"].erase("loop"); }, "invalid pet.json: *"},
  });
}

TEST(Validation, AtlasAndImage) {
  runCases({
      {"unused rotated frame", [](json&, json& a, PngSpec&) {
         a["frames"]["zzz"] = a["frames"]["idle_0"];
         a["frames"]["zzz"]["rotated"] = true;
       }, "atlas frame zzz is rotated"},
      {"trimmed", [](json&, json& a, PngSpec&) { a["frames"]["walk_0"]["trimmed"] = true; }, "atlas frame walk_0 is trimmed"},
      {"rotated null", [](json&, json& a, PngSpec&) { a["frames"]["walk_0"]["rotated"] = nullptr; }, "invalid atlas.json: *"},
      {"wrong size", [](json&, json& a, PngSpec&) { a["frames"]["idle_1"]["frame"]["w"] = 32; },
       "atlas frame idle_1 has size 32x64, expected 64x64"},
      {"outside", [](json&, json& a, PngSpec&) { a["frames"]["walk_0"]["frame"]["x"] = 129; },
       "atlas frame walk_0 is outside atlas image"},
      {"outside by overflow", [](json&, json& a, PngSpec&) { a["frames"]["walk_0"]["frame"]["x"] = 4294967295u; },
       "atlas frame walk_0 is outside atlas image"},
      {"missing frame", [](json&, json& a, PngSpec&) { a["frames"].erase("walk_0"); }, "missing atlas frame: walk_0"},
      {"no frames", [](json&, json& a, PngSpec&) { a["frames"] = json::object(); }, "atlas.json has no frames"},
      {"frames list", [](json&, json& a, PngSpec&) { a["frames"] = json::array(); }, "invalid atlas.json: *"},
      {"interlaced png", [](json&, json&, PngSpec& p) { p.interlaced = true; }, ""},
      {"image too small for frames", [](json&, json&, PngSpec& p) { p.width = 128; },
       "atlas frame walk_0 is outside atlas image"},
  });
}

TEST(Validation, ImageSignatureDimensionsAndDecoding) {
  struct ImageCase {
    const char* what;
    std::function<std::string()> bytes;
    std::string expected;
  };
  auto ihdrOnly = [](uint32_t w, uint32_t h) {
    // A real 1 x 1 PNG whose header claims a huge size: only the header may ever be read.
    std::string png = test::pngBytes({1, 1});
    png[16] = static_cast<char>(w >> 24), png[17] = static_cast<char>(w >> 16);
    png[18] = static_cast<char>(w >> 8), png[19] = static_cast<char>(w);
    png[20] = static_cast<char>(h >> 24), png[21] = static_cast<char>(h >> 16);
    png[22] = static_cast<char>(h >> 8), png[23] = static_cast<char>(h);
    const uint32_t crc = static_cast<uint32_t>(test::crc32Of(png.substr(12, 17)));
    png[29] = static_cast<char>(crc >> 24), png[30] = static_cast<char>(crc >> 16);
    png[31] = static_cast<char>(crc >> 8), png[32] = static_cast<char>(crc);
    return png;
  };
  const ImageCase cases[] = {
      {"jpeg", [] { return std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + std::string(200, '\0'); },
       "atlas.png is not a PNG image"},
      {"gif", [] { return std::string("GIF89a") + std::string(100, '\0'); }, "atlas.png is not a PNG image"},
      {"unknown bytes are read as PNG", [] { return std::string("hello, not an image at all"); }, "invalid atlas.png: *"},
      {"empty file", [] { return std::string(); }, "invalid atlas.png: *"},
      {"8192x3907", [&] { return ihdrOnly(8192, 3907); }, "atlas.png dimensions 8192x3907 exceed limits"},
      {"8193x1", [&] { return ihdrOnly(8193, 1); }, "atlas.png dimensions 8193x1 exceed limits"},
      // Headers within the limits get as far as decoding the pixels (which these files lack).
      {"3906x8192 passes the dimension check", [&] { return ihdrOnly(3906, 8192); }, "invalid atlas.png: *"},
      {"8000x4000, exactly 32,000,000 pixels", [&] { return ihdrOnly(8000, 4000); }, "invalid atlas.png: *"},
      {"truncated pixels", [] {
         std::string png = test::pngBytes({192, 64});
         return png.substr(0, png.size() - 40);
       }, "invalid atlas.png: *"},
      {"8192x3906 decodes", [] { return test::pngBytes({8192, 3906}); }, ""},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::writePackage(dir.path, test::validManifest(), test::validAtlas());
    test::writeFile(dir.path + "/atlas.png", c.bytes());
    expectMessage(validate_package_files(dir.path), c.expected, c.what);
  }
}

// The largest atlas.png allowed is read to its last byte: a real image made up to exactly 190 MiB by
// chunks of zeros (written as holes, so the file costs no disk) that decoders skip.
TEST(Validation, AnAtlasPngOfExactlyTheSizeLimitIsRead) {
  test::TempDir dir;
  test::writePackage(dir.path, test::validManifest(), test::validAtlas());
  const std::string png = test::pngBytes({});
  const std::string path = dir.path + "/atlas.png";
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  auto put = [&](const std::string& bytes, uint64_t at) {
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)), static_cast<ssize_t>(bytes.size()));
  };
  auto be32 = [](uint64_t v) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
    return out;
  };
  const std::string type = "tiBs";  // ancillary and private: skipped
  const std::string zeros(5 << 20, '\0');
  auto chunkCrc = [&](uint64_t size) {
    uLong crc = ::crc32(0, reinterpret_cast<const Bytef*>(type.data()), static_cast<uInt>(type.size()));
    return ::crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(size));
  };
  // libpng refuses single chunks over 8 MB: 4 MiB pieces, the last one taking the rest.
  const uint64_t piece = 4 << 20;
  const uint64_t room = kAtlasPngLimit - png.size();
  const uint64_t pieces = (room - 12) / (piece + 12);
  const uint64_t last = room - pieces * (piece + 12) - 12;
  ASSERT_LE(last, zeros.size());
  uint64_t at = png.size() - 12;  // before IEND
  put(png.substr(0, at), 0);
  for (uint64_t i = 0; i <= pieces; ++i) {
    const uint64_t size = i < pieces ? piece : last;
    put(be32(size) + type, at);
    put(be32(chunkCrc(size)), at + 8 + size);
    at += size + 12;
  }
  put(png.substr(png.size() - 12), at);
  ::close(fd);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  ASSERT_EQ(static_cast<uint64_t>(st.st_size), 199229440u);
  expectMessage(validate_package_files(dir.path), "", "atlas.png of 199,229,440 bytes");
}

TEST(Validation, StrictJson) {
  const std::string valid = test::validManifest().dump();
  auto withName = [&](const std::string& replacement) {
    std::string s = valid;
    const std::string key = "\"name\":\"Cat Two\"";
    s.replace(s.find(key), key.size(), replacement);
    return s;
  };
  struct TextCase {
    const char* what;
    std::string text;
    std::string expected;
  };
  const TextCase cases[] = {
      {"bom", "\xEF\xBB\xBF" + valid, "invalid pet.json: byte-order mark*"},
      {"comment", "// hello\n" + valid, "invalid pet.json: *"},
      {"trailing comma", withName("\"name\":\"Cat Two\",,"), "invalid pet.json: *"},
      {"trailing text", valid + " x", "invalid pet.json: *"},
      {"trailing white space", valid + " \n\t", ""},
      {"record repeats a key", withName("\"name\":\"A\",\"name\":\"Cat Two\""), "invalid pet.json: duplicate field `name`"},
      {"unknown key repeats", withName("\"name\":\"Cat Two\",\"x\":1,\"x\":2"), ""},
      {"inside an unknown value", withName("\"name\":\"Cat Two\",\"extra\":{\"a\":1,\"a\":2}"), ""},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::writePackage(dir.path, test::validManifest(), test::validAtlas());
    test::writeFile(dir.path + "/pet.json", c.text);
    expectMessage(validate_package_files(dir.path), c.expected, c.what);
  }
  // A map keeps the last value of a repeated key: the second `idle` is the valid one.
  std::string states = valid;
  const std::string idleKey = "\"idle\":";
  states.insert(states.find(idleKey), "\"idle\":{\"frames\":[],\"fps\":0,\"loop\":true},");
  test::TempDir dir;
  test::writePackage(dir.path, test::validManifest(), test::validAtlas());
  test::writeFile(dir.path + "/pet.json", states);
  expectMessage(validate_package_files(dir.path), "", "states map repeats idle");
}

// A few kilobytes zipped, millions of levels deep: refused at the 65th level, before any tree of it
// is built, in either file.
TEST(Validation, DeepJsonIsRefused) {
  const std::string deep = std::string(3'000'000, '[') + std::string(3'000'000, ']');
  const std::string deepManifest = std::string(500'000, '[') + std::string(500'000, ']');  // within 1 MiB
  const std::string valid = test::validManifest().dump();
  const std::string extra = valid.substr(0, valid.size() - 1) + ",\"extra\":";
  struct TextCase {
    const char* what;
    const char* file;
    std::string text;
    std::string expected;
  };
  const TextCase cases[] = {
      {"pet.json, in a key nobody reads", "pet.json", extra + deepManifest + "}",
       "invalid pet.json: parse error at line 1, column " + std::to_string(extra.size() + 64) +
           ": nesting deeper than 64 levels"},
      {"pet.json, 64 levels pass", "pet.json", extra + std::string(63, '[') + std::string(63, ']') + "}", ""},
      {"atlas.json", "atlas.json", "{\"frames\":" + deep + "}",
       "invalid atlas.json: parse error at line 1, column 74: nesting deeper than 64 levels"},
      {"atlas.json, at the top", "atlas.json", deep, "invalid atlas.json: parse error at line 1, column 65: nesting deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::writePackage(dir.path, test::validManifest(), test::validAtlas());
    test::writeFile(dir.path + "/" + c.file, c.text);
    expectMessage(validate_package_files(dir.path), c.expected, c.what);
  }
}

TEST(Validation, FileSizesComeFirst) {
  test::TempDir dir;
  test::writePackage(dir.path, test::validManifest(), test::validAtlas());
  std::string pet = test::validManifest().dump();
  pet.append(kPetJsonLimit - pet.size(), ' ');
  test::writeFile(dir.path + "/pet.json", pet);
  expectMessage(validate_package_files(dir.path), "", "pet.json of exactly 1 MiB");
  test::writeFile(dir.path + "/pet.json", pet + " ");
  expectMessage(validate_package_files(dir.path), "pet.json is too large: 1048577 bytes", "one byte over");

  test::writeFile(dir.path + "/pet.json", "not json");  // never read: the missing atlas comes first
  ASSERT_EQ(::unlink((dir.path + "/atlas.png").c_str()), 0);
  expectMessage(validate_package_files(dir.path),
                "atlas.png is missing or unreadable: No such file or directory (os error 2)", "missing atlas.png");

  test::writePackage(dir.path, test::validManifest(), test::validAtlas());
  ASSERT_EQ(::truncate((dir.path + "/atlas.png").c_str(), kAtlasPngLimit + 1), 0);  // sparse
  expectMessage(validate_package_files(dir.path), "atlas.png is too large: 199229441 bytes", "huge atlas.png");
  ASSERT_EQ(::truncate((dir.path + "/atlas.json").c_str(), kAtlasJsonLimit + 1), 0);
  expectMessage(validate_package_files(dir.path), "atlas.json is too large: 10485761 bytes", "huge atlas.json");
}

// Replaces `path` by something that is not a regular file: a folder, a FIFO (opening it blocks
// without O_NONBLOCK), a link to an endless device, or a socket.
void replaceWithSpecial(const std::string& path, const std::string& kind) {
  ASSERT_EQ(::unlink(path.c_str()), 0);
  if (kind == "folder") {
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  } else if (kind == "fifo") {
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  } else if (kind == "device") {
    ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
  } else {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
}

TEST(Validation, UnreadableFilesGiveReadErrorsWithoutBlocking) {
  const std::string isDir = "Is a directory (os error 21)";
  struct ReadCase {
    const char* file;
    const char* kind;
    std::string expected;
  };
  const ReadCase cases[] = {
      {"pet.json", "folder", "unable to read pet.json: " + isDir},
      {"pet.json", "fifo", "unable to read pet.json: not a regular file"},
      {"pet.json", "device", "unable to read pet.json: not a regular file"},
      {"pet.json", "socket", "unable to read pet.json: No such device or address (os error 6)"},
      {"atlas.json", "folder", "unable to read atlas.json: " + isDir},
      {"atlas.json", "fifo", "unable to read atlas.json: not a regular file"},
      {"atlas.png", "folder", "unable to open atlas.png: " + isDir},
      {"atlas.png", "fifo", "unable to open atlas.png: not a regular file"},
      {"atlas.png", "device", "unable to open atlas.png: not a regular file"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::writePackage(dir.path, test::validManifest(), test::validAtlas());
    replaceWithSpecial(dir.path + "/" + c.file, c.kind);
    expectMessage(validate_package_files(dir.path), c.expected, std::string(c.file) + " as a " + c.kind);
  }
}

TEST(Validation, FloatsInMessagesAndQuotedLiterals) {
  EXPECT_EQ(formatFloat(600), "600");
  EXPECT_EQ(formatFloat(0.5), "0.5");
  EXPECT_EQ(formatFloat(0.09), "0.09");
  EXPECT_EQ(formatFloat(1e21), "1000000000000000000000");
  EXPECT_EQ(formatFloat(1e-7), "0.0000001");
  EXPECT_EQ(quotedLiteral("猫 cat"), "\"猫 cat\"");
  EXPECT_EQ(quotedLiteral("\r\u200b"), "\"\\r\\u{200b}\"");
  // The first characters written with three and with four bytes come back unchanged.
  EXPECT_EQ(quotedLiteral("\u0800\U00010000"), "\"\u0800\U00010000\"");
}

}  // namespace
}  // namespace tibbly::core::packages
