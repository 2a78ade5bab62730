#pragma once
// Fixtures for package tests: small valid manifests and atlases, real PNGs written with libpng,
// and ZIP archives written byte by byte so that every malformed variant can be made.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tibbly::test {

// A valid 64 x 64 manifest with id `id`, states idle (idle_0, idle_1) and walk (walk_0).
nlohmann::json validManifest(const std::string& id = "cat-2", const std::string& name = "Cat Two");
// The matching atlas: three 64 x 64 frames in a row of a 192 x 64 image.
nlohmann::json validAtlas();

struct PngSpec {
  uint32_t width = 192;
  uint32_t height = 64;
  bool interlaced = false;
  uint8_t shade = 0;  // changes the pixels, so the file's bytes (and a revision) change
};
std::string pngBytes(const PngSpec& layout);

unsigned long crc32Of(const std::string& bytes);
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// A package directory with the three files.
void writePackage(const std::string& dir, const nlohmann::json& manifest, const nlohmann::json& atlas,
                  const PngSpec& png = {});

struct ZipEntry {
  std::string name;
  std::string data;
  bool deflate = true;
  std::optional<uint32_t> declaredSize;  // what the headers claim; the real size by default
  std::optional<uint32_t> crc;           // the real CRC-32 by default
  uint32_t unixMode = 0100644;
  bool encrypted = false;
  bool utf8Name = false;                  // the general purpose flag saying the name is UTF-8
  std::optional<uint16_t> method;         // the compression method claimed; 8 or 0 by `deflate`
};

struct ZipSpec {
  std::vector<ZipEntry> entries;
  std::string comment;
  std::optional<uint16_t> entriesOnDisk;  // the footer's counts; the real count by default
  std::optional<uint16_t> totalEntries;
};
std::string zipBytes(const ZipSpec& layout);

// The three entries of a package made from these files.
ZipSpec packageZip(const nlohmann::json& manifest, const nlohmann::json& atlas, const PngSpec& png = {});

// A fresh folder below /tmp, removed with everything in it at the end of the test.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
};

}  // namespace tibbly::test
