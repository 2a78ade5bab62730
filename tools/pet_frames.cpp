#include "tools/pet_frames.h"

namespace tibbly::tools {

Expected<ui::LoadedAtlas> loadPetFrames(const PreviewSource& src, const std::map<std::string, PetAnimation>& states,
                                        double scale) {
  PetManifest only = src.manifest;
  only.states = states;
  auto loaded = ui::loadAtlas(src.pngPath, only, src.atlas, scale);
  if (!loaded) return fail(std::string(kAtlasFailure) + loaded.error());
  return loaded;
}

}  // namespace tibbly::tools
