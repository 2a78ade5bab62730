// Validation and installation of a maximum-size package (an 8192 x 3906 RGBA atlas), as ratios
// to a floor measured in the same run: decoding the same PNG with libpng, plus reading and
// SHA-256-hashing the three files. Targets: validation <= 1.25 x floor, installation <= 1.5 x.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "shell/image/png_reader.h"
#include "shell/image/png_writer.h"
#include "core/pet_packages/store.h"
#include "core/pet_packages/validation.h"
#include "tests/support/package_fixtures.h"

namespace fs = std::filesystem;
using namespace tibbly;
using namespace tibbly::core::packages;

namespace {

// A package with an atlas of the largest allowed size: 8192 x 3906 pixels, 16 x 7 frames of 512.
struct BigPackage {
  test::TempDir dir;
  std::string package = dir.path + "/package";
  std::string archive = dir.path + "/big.tibbly";

  BigPackage() {
    fs::create_directories(package);
    nlohmann::json manifest = test::validManifest("big-cat", "Big Cat");
    manifest["frame"] = {{"width", 512}, {"height", 512}};
    manifest["display"]["contentBox"] = {{"x", 0}, {"y", 0}, {"width", 512}, {"height", 512}};
    manifest["display"]["anchor"] = {{"x", 256}, {"y", 496}};
    manifest["display"]["hitbox"] = {{"x", 40}, {"y", 40}, {"width", 432}, {"height", 456}};
    nlohmann::json frames, idle = nlohmann::json::array();
    for (int i = 0; i < 16 * 7; ++i) {
      const std::string name = "idle_" + std::to_string(i);
      frames[name] = {{"frame", {{"x", 512 * (i % 16)}, {"y", 512 * (i / 16)}, {"w", 512}, {"h", 512}}}};
      idle.push_back(name);
    }
    manifest["states"] = {{"idle", {{"frames", idle}, {"fps", 8}, {"loop", true}}}};
    test::writeFile(package + "/pet.json", manifest.dump(2));
    test::writeFile(package + "/atlas.json", nlohmann::json{{"frames", frames}}.dump(2));
    writeAtlas(package + "/atlas.png");
    test::ZipSpec zip;
    for (const char* f : {"pet.json", "atlas.json", "atlas.png"}) {
      test::ZipEntry e;
      e.name = f;
      e.data = test::readFile(package + "/" + f);
      e.deflate = std::string(f) != "atlas.png";  // a PNG is compressed already
      zip.entries.push_back(e);
    }
    test::writeFile(archive, test::zipBytes(zip));
  }

  // Soft shapes with some texture, compressing about as well as drawn art does.
  static void writeAtlas(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    auto written = image::writeRgbaPng(f, 8192, 3906, [](uint32_t y, unsigned char* row) {
      for (uint32_t x = 0; x < 8192; ++x) {
        const int dx = static_cast<int>(x % 512) - 256, dy = static_cast<int>(y % 512) - 300;
        const bool inside = dx * dx + dy * dy < 180 * 180;
        unsigned char* p = &row[x * 4];
        p[0] = static_cast<unsigned char>(0xF5 - ((x * 7 + y * 3) % 11));
        p[1] = 0xEF;
        p[2] = static_cast<unsigned char>(0xE0 - (y % 5));
        p[3] = inside ? 255 : 0;
      }
    });
    std::fclose(f);
    if (!written) std::abort();
  }
};

BigPackage& big() {
  static BigPackage p;
  return p;
}

void decodePng(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  image::PngReader reader(f);
  auto size = reader.readHeader();
  auto done = reader.decodeRest();
  std::fclose(f);
  if (!size || !done) std::abort();
}

void hashFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    EVP_DigestUpdate(ctx, buffer.data(), static_cast<size_t>(in.gcount()));
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, md, &len);
  EVP_MD_CTX_free(ctx);
}

void BM_Floor(benchmark::State& state) {
  const BigPackage& p = big();
  for (auto _ : state) {
    decodePng(p.package + "/atlas.png");
    for (const char* f : {"pet.json", "atlas.json", "atlas.png"}) hashFile(p.package + "/" + f);
  }
}

void BM_Validate(benchmark::State& state) {
  const BigPackage& p = big();
  for (auto _ : state) {
    auto m = validate_package_files(p.package);
    if (!m) state.SkipWithError(m.error().c_str());
  }
}

void BM_Install(benchmark::State& state) {
  const BigPackage& p = big();
  test::TempDir root;
  auto store = PetPackageStore::open(root.path);
  for (auto _ : state) {
    auto installed = (*store)->install_archive(p.archive);
    if (!installed) state.SkipWithError(installed.error().c_str());
  }
}

}  // namespace

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Validate)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Install)->Unit(benchmark::kMillisecond)->MinTime(2);

// Prints the two ratios after the runs, from the CPU times the runs reported.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) cpu_[r.benchmark_name()] = r.GetAdjustedCPUTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double floor = cpu_["BM_Floor/min_time:2.000"];
    if (floor <= 0) return;
    std::printf("\nvalidation / floor   = %.2f (target <= 1.25)\n", cpu_["BM_Validate/min_time:2.000"] / floor);
    std::printf("installation / floor = %.2f (target <= 1.50)\n", cpu_["BM_Install/min_time:2.000"] / floor);
  }

 private:
  std::map<std::string, double> cpu_;
};

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  big();  // build the fixture outside the timed runs
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
