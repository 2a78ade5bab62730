#include "tests/support/package_fixtures.h"

#include "shell/image/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tibbly::test {

nlohmann::json validManifest(const std::string& id, const std::string& name) {
  return {
      {"schemaVersion", 1},
      {"id", id},
      {"name", name},
      {"author", "Tests"},
      {"license", "CC0-1.0"},
      {"assets", {{"atlas", "atlas.png"}, {"atlasJson", "atlas.json"}}},
      {"frame", {{"width", 64}, {"height", 64}}},
      {"display",
       {{"defaultVisibleHeight", 48},
        {"sizePresets", {{"S", 32}, {"M", 48}, {"L", 64}}},
        {"contentBox", {{"x", 0}, {"y", 0}, {"width", 64}, {"height", 64}}},
        {"anchor", {{"x", 32}, {"y", 62}}},
        {"hitbox", {{"x", 8}, {"y", 8}, {"width", 48}, {"height", 54}}}}},
      {"states",
       {{"idle", {{"frames", {"idle_0", "idle_1"}}, {"fps", 4}, {"loop", true}}},
        {"walk", {{"frames", {"walk_0"}}, {"fps", 8}, {"loop", true}, {"holdMs", nullptr}}}}},
  };
}

nlohmann::json validAtlas() {
  nlohmann::json frames;
  const char* names[] = {"idle_0", "idle_1", "walk_0"};
  for (int i = 0; i < 3; ++i) {
    frames[names[i]] = {{"frame", {{"x", 64 * i}, {"y", 0}, {"w", 64}, {"h", 64}}},
                        {"rotated", false},
                        {"trimmed", false},
                        {"sourceSize", {{"w", 64}, {"h", 64}}}};
  }
  return {{"frames", frames}, {"meta", {{"image", "atlas.png"}}}};
}

namespace {

void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

std::string rawDeflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

std::string pngBytes(const PngSpec& layout) {
  image::PngWriteOptions options;
  options.compressionLevel = 1;
  options.interlaced = layout.interlaced;
  auto bytes = image::rgbaPngBytes(layout.width, layout.height,
                                   [&](uint32_t, unsigned char* row) { std::fill_n(row, layout.width * 4, layout.shade); },
                                   options);
  if (!bytes) throw std::runtime_error("unable to write a test PNG: " + bytes.error());
  return *bytes;
}

unsigned long crc32Of(const std::string& bytes) {
  return ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("unable to write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writePackage(const std::string& dir, const nlohmann::json& manifest, const nlohmann::json& atlas,
                  const PngSpec& png) {
  writeFile(dir + "/pet.json", manifest.dump(2));
  writeFile(dir + "/atlas.json", atlas.dump(2));
  writeFile(dir + "/atlas.png", pngBytes(png));
}

std::string zipBytes(const ZipSpec& layout) {
  std::string out, central;
  for (const ZipEntry& e : layout.entries) {
    const std::string payload = e.deflate ? rawDeflate(e.data) : e.data;
    const uint32_t crc = e.crc.value_or(static_cast<uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()))));
    const uint32_t size = e.declaredSize.value_or(static_cast<uint32_t>(e.data.size()));
    const uint16_t flags = (e.encrypted ? 1 : 0) | (e.utf8Name ? 0x0800 : 0);
    const uint16_t method = e.method.value_or(e.deflate ? 8 : 0);
    const auto offset = static_cast<uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, flags);
    put16(out, method);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, crc);
    put32(out, static_cast<uint32_t>(payload.size()));
    put32(out, size);
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += payload;

    put32(central, 0x02014b50);
    put16(central, (3 << 8) | 20);  // made on Unix: the external attributes carry the mode
    put16(central, 20);
    put16(central, flags);
    put16(central, method);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, static_cast<uint32_t>(payload.size()));
    put32(central, size);
    put16(central, static_cast<uint32_t>(e.name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, e.unixMode << 16);
    put32(central, offset);
    central += e.name;
  }
  const auto cdOffset = static_cast<uint32_t>(out.size());
  out += central;
  const auto count = static_cast<uint16_t>(layout.entries.size());
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, layout.entriesOnDisk.value_or(count));
  put16(out, layout.totalEntries.value_or(count));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, cdOffset);
  put16(out, static_cast<uint32_t>(layout.comment.size()));
  out += layout.comment;
  return out;
}

ZipSpec packageZip(const nlohmann::json& manifest, const nlohmann::json& atlas, const PngSpec& png) {
  ZipSpec layout;
  for (auto [name, data] : {std::pair<std::string, std::string>{"pet.json", manifest.dump(2)},
                            {"atlas.json", atlas.dump(2)},
                            {"atlas.png", pngBytes(png)}}) {
    ZipEntry entry;
    entry.name = name;
    entry.data = data;
    layout.entries.push_back(entry);
  }
  return layout;
}

TempDir::TempDir() : path("/tmp/tibbly-test-XXXXXX") {
  if (!mkdtemp(path.data())) throw std::runtime_error("mkdtemp failed");
  // Without links (macOS's /tmp is /private/tmp), so it equals the paths the system reports back.
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(path, ec);
  if (!ec) path = real.string();
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

}  // namespace tibbly::test
