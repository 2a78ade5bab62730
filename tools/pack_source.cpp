#include "tools/pack_source.h"

#include <QFile>
#include <filesystem>

#include "core/commands/package_commands.h"
#include "core/pet_packages/file_io.h"
#include "core/pet_packages/validation.h"
#include "format/bounded_json.h"
#include "shell/image/png_reader.h"
#include "tools/pet_frames.h"
#include "ui/pet/pet_definition.h"

namespace fs = std::filesystem;

namespace tibbly::tools {

namespace {

constexpr const char* kShippedId = "zizer-izuzari";

// Regular files only, and no larger than the program would read them (the shipped atlas.json is
// bounded like an imported one).
Expected<std::string> readFile(const std::string& path, uint64_t limit) {
  auto text = files::readFileBounded(path, limit);
  if (!text) return fail("404");
  return text;
}

// The shipped package as the pet window reads it: its own manifest check, nothing more.
Expected<PetManifest> shippedManifest(const std::string& folder) {
  auto text = readFile(folder + "/pet.json", core::packages::kPetJsonLimit);
  Json value;
  std::string error;
  if (!text) {
    error = "Unable to load pet package: " + text.error();
  } else {
    if (auto parsed = parseBoundedOrderedJson(*text)) {
      value = std::move(*parsed);
    } else {
      error = parsed.error();
    }
  }
  if (error.empty()) {
    auto manifest = ui::checkPetManifest(value);
    if (manifest) return manifest;
    error = manifest.error();
  }
  return fail("[pet-package] using bundled fallback: " + error);
}

bool hasShippedId(const std::string& folder) {
  auto text = readFile(folder + "/pet.json", core::packages::kPetJsonLimit);
  if (!text) return false;
  const auto value = parseBoundedJson(*text, manifestShape());
  return value && value->is_object() && value->contains("id") && (*value)["id"] == kShippedId;
}

}  // namespace

Expected<PreviewSource> openPreviewSource(const std::string& path) {
  PreviewSource src;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    src.folder = path;  // a missing folder gets the checks' own message
  } else {
    if (auto r = core::validate_package_extension(path); !r) return fail("invalid package: " + r.error());
    src.unpacked = std::make_shared<TempFolder>();
    if (auto r = src.unpacked->create(); !r) return fail("tibbly-pack: " + r.error());
    src.folder = src.unpacked->path + "/package";
    if (auto r = checkArchive(path, src.folder); !r) return fail("invalid package: " + r.error());
  }
  auto valid = core::packages::validate_package_files(src.folder);
  if (valid) {
    src.manifest = std::move(*valid);
  } else if (!src.unpacked && hasShippedId(src.folder)) {
    auto manifest = shippedManifest(src.folder);
    if (!manifest) return fail(manifest.error());
    src.manifest = std::move(*manifest);
    src.shipped = true;
  } else {
    return fail("invalid package: " + valid.error());
  }

  // From here on as the pet window loads a package's atlas.
  src.pngPath = src.folder + "/atlas.png";
  auto atlasText = readFile(src.folder + "/atlas.json", core::packages::kAtlasJsonLimit);
  if (!atlasText) return fail(std::string(kAtlasFailure) + atlasText.error());
  auto atlasValue = parseBoundedJson(*atlasText, atlasShape());
  if (!atlasValue) return fail(std::string(kAtlasFailure) + "invalid atlas.json: " + atlasValue.error());
  auto atlas = atlasFromJson(*atlasValue);
  if (!atlas) return fail(std::string(kAtlasFailure) + atlas.error());
  src.atlas = std::move(*atlas);
  QFile png(QString::fromStdString(src.pngPath));
  if (png.open(QIODevice::ReadOnly)) {
    image::PngReader reader([&png](void* buffer, size_t n) {
      const qint64 got = png.read(static_cast<char*>(buffer), static_cast<qint64>(n));
      return got < 0 ? size_t{0} : static_cast<size_t>(got);
    });
    if (auto size = reader.readHeader()) {
      src.atlasWidth = static_cast<int>(size->width);
      src.atlasHeight = static_cast<int>(size->height);
    }
  }
  return src;
}

}  // namespace tibbly::tools
