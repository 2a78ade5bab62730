// tibbly-pack: starts, previews, checks, packs and inspects Tibbly pet packages for package
// authors, with the very rules and loading code the application uses.
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/commands/package_commands.h"
#include "core/pet_packages/validation.h"
#include "shell/image/png_reader.h"
#include "tools/pack_archive.h"
#include "tools/pack_cli.h"
#include "tools/pack_new.h"
#include "tools/pack_preview.h"

namespace fs = std::filesystem;
using namespace tibbly;
using namespace tibbly::core::packages;
using namespace tibbly::tools;

namespace {

std::string atlasSize(const std::string& dir) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen((dir + "/atlas.png").c_str(), "rb"), std::fclose);
  if (!f) return "?";
  image::PngReader reader(f.get());
  auto size = reader.readHeader();
  return size ? std::to_string(size->width) + "x" + std::to_string(size->height) : "?";
}

void printSummary(const PetManifest& m, const std::string& dir, const std::string& revision) {
  std::string states;
  for (const auto& [name, a] : m.states) states += (states.empty() ? "" : ", ") + name;
  std::printf("id:         %s\n", m.id.c_str());
  std::printf("name:       %s\n", m.name.c_str());
  std::printf("author:     %s\n", m.author.c_str());
  std::printf("license:    %s\n", m.license.c_str());
  std::printf("states:     %zu (%s)\n", m.states.size(), states.c_str());
  std::printf("frame size: %ux%u\n", m.frame.width, m.frame.height);
  std::printf("atlas size: %s\n", atlasSize(dir).c_str());
  if (!revision.empty()) std::printf("revision:   %s\n", revision.c_str());
}

int validate(const std::string& dir) {
  auto manifest = validate_package_files(dir);
  if (!manifest) return refuse(manifest.error());
  std::printf("valid package\n");
  printSummary(*manifest, dir, "");
  return 0;
}

int pack(const std::string& dir, const std::string& out) {
  if (auto r = core::validate_package_extension(out); !r) return usageError(r.error());
  auto manifest = validate_package_files(dir);
  if (!manifest) return refuse(manifest.error());
  const std::string partial = out + ".partial";
  if (auto r = writeArchive(dir, partial); !r) {
    std::fprintf(stderr, "tibbly-pack: %s\n", r.error().c_str());
    return 1;
  }
  // Valid files can still make an archive the application refuses (its size, the sum of the
  // files): never leave one under the final name.
  TempFolder staging;
  if (auto r = staging.create(); !r) {
    std::remove(partial.c_str());
    return refuse(r.error());
  }
  auto checked = checkArchive(partial, staging.path + "/package");
  if (!checked) {
    std::remove(partial.c_str());
    return refuse(checked.error());
  }
  std::error_code ec;
  fs::rename(partial, out, ec);
  if (ec) {
    std::remove(partial.c_str());
    std::fprintf(stderr, "tibbly-pack: unable to write %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  std::printf("wrote %s\n", out.c_str());
  printSummary(*manifest, dir, checked->revision);
  return 0;
}

int inspect(const std::string& archive) {
  if (auto r = core::validate_package_extension(archive); !r) return refuse(r.error());
  TempFolder staging;
  if (auto r = staging.create(); !r) return refuse(r.error());
  const std::string unpacked = staging.path + "/package";
  auto checked = checkArchive(archive, unpacked);
  if (!checked) return refuse(checked.error());
  std::printf("valid package archive\n");
  printSummary(checked->manifest, unpacked, checked->revision);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usageError("no command given");
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::printf("%s", kUsage);
    return 0;
  }
  if (args[0] == "new" || args[0] == "preview") {
    // Text is drawn with Qt's fonts, which need a platform; none needs a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    return args[0] == "new" ? runNew(rest) : runPreview(rest);
  }
  if (args[0] == "validate" && args.size() == 2) return validate(args[1]);
  if (args[0] == "inspect" && args.size() == 2) return inspect(args[1]);
  if (args[0] == "pack" && args.size() == 4 && args[2] == "-o") return pack(args[1], args[3]);
  if (args[0] == "pack" && args.size() == 4 && args[1] == "-o") return pack(args[3], args[2]);
  return usageError("unknown command or wrong arguments: " + args[0]);
}
