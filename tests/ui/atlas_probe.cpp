// Loads one package's frames the way the pet window's task-pool job does, under an address-space
// limit, and prints the outcome: "ok <names> <bytes>" or "error: <text>", once per load.
//   tibbly_atlas_probe <limit MiB> <package folder | shipped> <scale> [frame cache folder]
// With a cache folder it loads twice: cut and written, then read back from the cache.
#include <sys/resource.h>

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "format/bounded_json.h"
#include "ui/pet/pet_scene_game.h"

using namespace tibbly;
using namespace tibbly::ui;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <limit MiB> <package folder | shipped> <scale> [cache folder]\n", argv[0]);
    return 2;
  }
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves terabytes of address space for its shadow memory: no limit fits it,
  // so there the cases run unlimited and the normal build holds them to theirs.
#else
  const rlim_t limit = static_cast<rlim_t>(std::strtoull(argv[1], nullptr, 10)) << 20;
  const struct rlimit as {limit, limit};
  if (::setrlimit(RLIMIT_AS, &as) != 0) return 3;
#endif
  const std::string folder = argv[2];
  const std::string root = folder == "shipped" ? ":/pets/cat-demo/runtime" : folder;
  const double scale = std::strtod(argv[3], nullptr);
  const std::string cacheDir = argc > 4 ? argv[4] : "";

  const AtlasSources sources(root, "");
  PreparedPetPackage p;
  p.atlasUrl = "/pets/cat-demo/runtime/atlas.png";
  p.atlasJsonUrl = "/pets/cat-demo/runtime/atlas.json";
  auto petJson = sources.read("/pets/cat-demo/runtime/pet.json");
  auto parsed = petJson ? parseBoundedJson(*petJson, manifestShape()) : Expected<nlohmann::json>(fail(petJson.error()));
  auto manifest = parsed ? petManifestFromJson(*parsed) : Expected<PetManifest>(fail(parsed.error()));
  if (!manifest) {
    std::printf("error: pet.json: %s\n", manifest.error().c_str());
    return 0;
  }
  p.manifest = *manifest;
  for (int run = 0; run < (cacheDir.empty() ? 1 : 2); ++run) {
    PetSceneGame::loadFrames(p, scale, sources, FrameCache(QString::fromStdString(cacheDir)),
                             [](std::shared_ptr<const LoadedAtlas> frames, bool complete, std::string error) {
                               if (!complete) return;
                               if (!error.empty()) {
                                 std::printf("error: %s\n", error.c_str());
                               } else {
                                 std::printf("ok %zu %zu\n", frames->frames.size(), frames->bytes());
                               }
                             });
  }
  std::fflush(stdout);
  return 0;
}
