// atlas.json bytes through the strict reader, then checked against a small valid manifest and
// image, as an import reads them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/pet_packages/validation.h"
#include "fuzz/fuzz_support.h"

using namespace tibbly::core::packages;

namespace {

// Frames of 64 x 64 in a 192 x 64 image, the states naming idle_0, idle_1 and walk_0.
const tibbly::PetManifest& manifest() {
  static const tibbly::PetManifest m = [] {
    auto parsed = parseManifest(R"({"schemaVersion":1,"id":"cat-2","name":"Cat Two","author":"Tests",
      "license":"CC0-1.0","assets":{"atlas":"atlas.png","atlasJson":"atlas.json"},
      "frame":{"width":64,"height":64},
      "display":{"defaultVisibleHeight":48,"sizePresets":{"S":32,"M":48,"L":64},
        "contentBox":{"x":0,"y":0,"width":64,"height":64},"anchor":{"x":32,"y":62},
        "hitbox":{"x":0,"y":0,"width":64,"height":64}},
      "states":{"idle":{"frames":["idle_0","idle_1"],"fps":4,"loop":true},
                "walk":{"frames":["walk_0"],"fps":8,"loop":true}}})");
    if (!parsed || !validate_manifest(*parsed)) std::abort();
    return *parsed;
  }();
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kAtlasJsonLimit) return 0;
  auto atlas = parseAtlas(tibbly::fuzz::text(data, size));
  if (atlas) (void)validate_atlas(manifest(), *atlas, 192, 64);
  return 0;
}
