#include "tools/pack_archive.h"

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>

#include "core/pet_packages/archive.h"
#include "core/pet_packages/store.h"
#include "core/pet_packages/validation.h"

namespace fs = std::filesystem;

namespace tibbly::tools {

using namespace tibbly::core::packages;

TempFolder::~TempFolder() {
  std::error_code ec;
  if (!path.empty()) fs::remove_all(path, ec);
}

Expected<void> TempFolder::create() {
  std::string name = (fs::temp_directory_path() / "tibbly-pack-XXXXXX").string();
  if (!mkdtemp(name.data())) return fail("unable to create a temporary folder");
  path = name;
  return {};
}

Expected<CheckedArchive> checkArchive(const std::string& archive, const std::string& staging) {
  if (auto r = extract_archive(archive, staging); !r) return fail(r.error());
  auto manifest = validate_package_files(staging);
  if (!manifest) return fail(manifest.error());
  auto revision = compute_revision(staging);
  if (!revision) return fail(revision.error());
  return CheckedArchive{std::move(*manifest), std::move(*revision)};
}

Expected<void> writeArchive(const std::string& dir, const std::string& partial) {
  int err = 0;
  zip_t* za = zip_open(partial.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) return fail("unable to create " + partial);
  for (const char* name : {"pet.json", "atlas.json", "atlas.png"}) {
    zip_source_t* src = zip_source_file(za, (dir + "/" + name).c_str(), 0, -1);
    zip_int64_t index = src ? zip_file_add(za, name, src, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      if (src) zip_source_free(src);
      std::string why = zip_strerror(za);
      zip_discard(za);
      return fail(std::string("unable to add ") + name + ": " + why);
    }
    zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
  }
  if (zip_close(za) != 0) {
    std::string why = zip_strerror(za);
    zip_discard(za);
    std::remove(partial.c_str());
    return fail("unable to write " + partial + ": " + why);
  }
  return {};
}

}  // namespace tibbly::tools
