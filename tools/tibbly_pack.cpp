// tibbly-pack: checks, packs and inspects Tibbly pet packages for package authors, with the very
// rules the application applies when it imports a package.
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/commands/package_commands.h"
#include "core/pet_packages/archive.h"
#include "shell/image/png_reader.h"
#include "core/pet_packages/store.h"
#include "core/pet_packages/validation.h"

namespace fs = std::filesystem;
using namespace tibbly;
using namespace tibbly::core::packages;

namespace {

constexpr const char* kUsage = R"(Usage:
  tibbly-pack validate DIR                 check a package directory
  tibbly-pack pack DIR -o NAME.tibbly      check it, then write the package archive
  tibbly-pack inspect FILE.tibbly          unpack an archive to a temporary folder and check it
  tibbly-pack --help                       show this help

A package directory holds exactly pet.json, atlas.json and atlas.png. Checks stop at the first
problem and print the same message the application shows when it refuses a package.
Exit status: 0 when the package is valid, 1 when it is not, 2 for a usage error.
)";

int usageError(const std::string& message) {
  std::fprintf(stderr, "tibbly-pack: %s\n\n%s", message.c_str(), kUsage);
  return 2;
}

int refuse(const std::string& message) {
  std::fprintf(stderr, "invalid package: %s\n", message.c_str());
  return 1;
}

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

// A fresh folder below the temporary directory, removed with everything in it at the end.
struct TempFolder {
  std::string path;
  ~TempFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  Expected<void> create() {
    std::string name = (fs::temp_directory_path() / "tibbly-pack-XXXXXX").string();
    if (!mkdtemp(name.data())) return fail("unable to create a temporary folder");
    path = name;
    return {};
  }
};

struct CheckedArchive {
  PetManifest manifest;
  std::string revision;  // the one the application will store
};

// What the application does with an archive: extract it with every limit, then validate it.
Expected<CheckedArchive> checkArchive(const std::string& archive, const std::string& staging) {
  if (auto r = extract_archive(archive, staging); !r) return fail(r.error());
  auto manifest = validate_package_files(staging);
  if (!manifest) return fail(manifest.error());
  auto revision = compute_revision(staging);
  if (!revision) return fail(revision.error());
  return CheckedArchive{std::move(*manifest), std::move(*revision)};
}

// Exactly the three files, deflated, no folder entries.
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
  if (args[0] == "validate" && args.size() == 2) return validate(args[1]);
  if (args[0] == "inspect" && args.size() == 2) return inspect(args[1]);
  if (args[0] == "pack" && args.size() == 4 && args[2] == "-o") return pack(args[1], args[3]);
  if (args[0] == "pack" && args.size() == 4 && args[1] == "-o") return pack(args[3], args[2]);
  return usageError("unknown command or wrong arguments: " + args[0]);
}
