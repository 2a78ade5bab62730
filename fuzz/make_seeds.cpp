// Writes the seed inputs of every fuzz target from the test fixtures:
//   tibbly_fuzz_seeds <fuzz/corpus folder> <shipped package folder>
// Small valid inputs of each kind, so fuzzing starts past the first checks.
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/package_fixtures.h"

using namespace tibbly::test;
namespace fs = std::filesystem;

namespace {

void put(const fs::path& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(dir);
  writeFile((dir / name).string(), bytes);
}

// A PNG of any colour type and bit depth (the fixtures write only 8-bit RGBA), with an optional
// palette and transparency chunk.
std::string anyPng(uint32_t w, uint32_t h, int colorType, int depth, bool interlaced) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, depth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    png_set_PLTE(png, info, palette, 4);
    png_byte alpha[2] = {0, 128};
    png_set_tRNS(png, info, alpha, 2, nullptr);
  } else if (colorType == PNG_COLOR_TYPE_RGB) {
    png_color_16 key{0, 1, 2, 3, 0};
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_set_gAMA(png, info, 0.45455);
  png_write_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<png_byte> row(rowBytes);
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t y = 0; y < h; ++y) {
      for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<png_byte>(i * 7 + y * 13);
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string base64(const std::string& in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t n = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) n |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (i + 2 < in.size()) n |= static_cast<unsigned char>(in[i + 2]);
    out += abc[(n >> 18) & 63];
    out += abc[(n >> 12) & 63];
    out += i + 1 < in.size() ? abc[(n >> 6) & 63] : '=';
    out += i + 2 < in.size() ? abc[n & 63] : '=';
  }
  return out;
}

// A signature file shaped like minisign's; its bytes sign nothing.
std::string minisignText(const std::string& algorithm) {
  std::string sig = algorithm + std::string("\x62\x8f\x0a\xf1\xfd\x9d\x89\xc5", 8);
  for (int i = 0; i < 64; ++i) sig += static_cast<char>(i * 37);
  std::string global;
  for (int i = 0; i < 64; ++i) global += static_cast<char>(255 - i * 3);
  return "untrusted comment: signature from minisign secret key\n" + base64(sig) +
         "\ntrusted comment: timestamp:1765900000\tfile:tibbly-0.2.0-linux-x86_64.zip\thashed\n" + base64(global) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tibbly_fuzz_seeds <corpus folder> <shipped package folder>\n");
    return 2;
  }
  const fs::path corpus = argv[1], shipped = argv[2];

  const auto manifest = validManifest();
  auto zoned = validManifest("cat-3", "Cat «Three»");
  zoned["display"]["interactionZones"] = {{{"id", "head"}, {"shape", "ellipse"}, {"x", 8}, {"y", 0}, {"width", 48}, {"height", 24}}};
  zoned["states"]["idle"]["weight"] = 2.5;
  zoned["states"]["idle"]["priority"] = 3;
  zoned["states"]["idle"]["cooldownMs"] = 1000;
  put(corpus / "fuzz_manifest", "valid.json", manifest.dump(2));
  put(corpus / "fuzz_manifest", "zones.json", zoned.dump());
  put(corpus / "fuzz_manifest", "shipped.json", readFile((shipped / "pet.json").string()));

  put(corpus / "fuzz_atlas", "valid.json", validAtlas().dump(2));
  put(corpus / "fuzz_atlas", "shipped.json", readFile((shipped / "atlas.json").string()));

  // Scale byte, atlas.json length, atlas.json, PNG.
  auto loaderInput = [](uint8_t scale, const std::string& json, const std::string& png) {
    std::string in(1, static_cast<char>(scale));
    in += static_cast<char>(json.size() & 0xFF);
    in += static_cast<char>(json.size() >> 8);
    return in + json + png;
  };
  nlohmann::json letters = {{"frames",
                             {{"a", {{"frame", {{"x", 0}, {"y", 0}, {"w", 64}, {"h", 64}}}}},
                              {"b", {{"frame", {{"x", 64}, {"y", 0}, {"w", 64}, {"h", 64}}}}},
                              {"c", {{"frame", {{"x", 128}, {"y", 0}, {"w", 64}, {"h", 64}}}}}}},
                            {"meta", {{"app", "packer"}}}};
  put(corpus / "fuzz_atlas_loader", "three.bin", loaderInput(31, letters.dump(), pngBytes({192, 64})));
  put(corpus / "fuzz_atlas_loader", "interlaced.bin", loaderInput(63, letters.dump(), pngBytes({192, 64, true})));
  nlohmann::json aliased = letters;
  aliased["frames"]["b"] = aliased["frames"]["a"];
  aliased["frames"]["c"] = aliased["frames"]["a"];
  put(corpus / "fuzz_atlas_loader", "aliased.bin", loaderInput(0, aliased.dump(), pngBytes({64, 64})));
  put(corpus / "fuzz_atlas_loader", "deep.bin",
      loaderInput(15, std::string(80, '[') + std::string(80, ']'), pngBytes({16, 8})));
  put(corpus / "fuzz_atlas_loader", "gray.bin",
      loaderInput(100, letters.dump(), anyPng(192, 64, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false)));

  put(corpus / "fuzz_png", "rgba.png", pngBytes({16, 8}));
  put(corpus / "fuzz_png", "rgba-interlaced.png", pngBytes({16, 8, true}));
  put(corpus / "fuzz_png", "gray1.png", anyPng(17, 5, PNG_COLOR_TYPE_GRAY, 1, false));
  put(corpus / "fuzz_png", "gray-alpha16.png", anyPng(7, 9, PNG_COLOR_TYPE_GRAY_ALPHA, 16, true));
  put(corpus / "fuzz_png", "palette2.png", anyPng(9, 4, PNG_COLOR_TYPE_PALETTE, 2, false));
  put(corpus / "fuzz_png", "rgb16.png", anyPng(5, 6, PNG_COLOR_TYPE_RGB, 16, false));

  put(corpus / "fuzz_archive", "package.tibbly", zipBytes(packageZip(manifest, validAtlas())));
  auto stored = packageZip(manifest, validAtlas());
  for (auto& e : stored.entries) e.deflate = false;
  stored.comment = "made by hand";
  put(corpus / "fuzz_archive", "stored.tibbly", zipBytes(stored));
  auto extra = packageZip(manifest, validAtlas(), {192, 64, true});
  ZipEntry preview;
  preview.name = "preview.html";
  preview.data = "<p>cat</p>";
  preview.utf8Name = true;
  extra.entries.push_back(preview);
  put(corpus / "fuzz_archive", "interlaced-extra.tibbly", zipBytes(extra));
  put(corpus / "fuzz_archive", "empty.tibbly", zipBytes({}));

  put(corpus / "fuzz_preferences", "typical.json",
      R"({"languagePreference": "zh", "selectedPetId": "cat-demo", "sizePreset": "M",)"
      R"( "position": {"x": -12.5, "y": 300}, "onboardingSeen": true, "autoStart": false, "future": [1, null, {}]})"
      "\n");
  put(corpus / "fuzz_preferences", "empty-object.json", "{}");
  put(corpus / "fuzz_preferences", "array.json", "[1, 2]");
  put(corpus / "fuzz_preferences", "truncated.json", R"({"languagePreference": "e)");

  put(corpus / "fuzz_minisign", "prehashed.minisig", minisignText("ED"));
  put(corpus / "fuzz_minisign", "legacy.minisig", minisignText("Ed"));
  put(corpus / "fuzz_minisign", "public.key",
      "untrusted comment: minisign public key C5899DFDF10A8F62\nRWRijwrx/Z2JxZ09sen1z+tJN93oN2NYyenjaXp5MpZs9eKvMdIefMnu\n");

  const std::string url = "https://updates.tibbly.app/releases/tibbly-0.2.0-linux-x86_64.zip";
  nlohmann::json release = {{"version", "v0.2.0-rc.1+build.7"},
                            {"notes", "Faster walking."},
                            {"pub_date", "2026-12-16T12:00:00Z"},
                            {"platforms",
                             {{"darwin-aarch64", {{"url", url}, {"signature", base64(minisignText("ED"))}}},
                              {"linux-x86_64", {{"url", url}, {"signature", base64(minisignText("ED"))}}}}}};
  put(corpus / "fuzz_release", "platforms.json", release.dump(2));
  put(corpus / "fuzz_release", "top-level.json",
      nlohmann::json{{"version", "1.0.0"}, {"url", url}, {"signature", base64(minisignText("Ed"))}}.dump());
  put(corpus / "fuzz_release", "version.txt", "1.2.3-alpha.10.beta");
  return 0;
}
