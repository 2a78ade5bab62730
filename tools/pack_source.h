#pragma once
// Opens a package folder or .tibbly archive for previewing, the way the application would take it:
// an imported package passes the core's checks; the shipped cat (whose id is reserved) is read
// with the pet window's own check instead, as the program reads it from its resources.
#include <memory>
#include <string>

#include "format/expected.h"
#include "format/pet_manifest.h"
#include "tools/pack_archive.h"

namespace tibbly::tools {

struct PreviewSource {
  PetManifest manifest;
  Atlas atlas;
  std::string folder;   // where pet.json, atlas.json and atlas.png are
  std::string pngPath;
  bool shipped = false;
  int atlasWidth = 0, atlasHeight = 0;
  std::shared_ptr<TempFolder> unpacked;  // an archive's files, kept while they are used
};

// Failure: the message the application would give, ready to print.
Expected<PreviewSource> openPreviewSource(const std::string& path);

}  // namespace tibbly::tools
