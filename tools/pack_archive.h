#pragma once
// Package archives as the application handles them: a temporary folder to unpack into, the
// extraction and checks an import applies, and writing the three files into an archive.
#include <string>

#include "format/expected.h"
#include "format/pet_manifest.h"

namespace tibbly::tools {

// A fresh folder below the temporary directory, removed with everything in it at the end.
struct TempFolder {
  std::string path;
  TempFolder() = default;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();
  Expected<void> create();
};

struct CheckedArchive {
  PetManifest manifest;
  std::string revision;  // the one the application will store
};

// What the application does with an archive: extract it with every limit, then validate it.
Expected<CheckedArchive> checkArchive(const std::string& archive, const std::string& staging);

// Exactly the three files, deflated, no folder entries.
Expected<void> writeArchive(const std::string& dir, const std::string& partial);

}  // namespace tibbly::tools
