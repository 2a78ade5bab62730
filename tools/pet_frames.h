#pragma once
// The frames of some states, cut by the pet window's own atlas loader at a given scale.
#include <map>
#include <string>

#include "format/expected.h"
#include "tools/pack_source.h"
#include "ui/pet/atlas_loader.h"

namespace tibbly::tools {

inline constexpr const char* kAtlasFailure = "[PetWindow] unable to load the atlas, drawing the cat instead: ";

// Failure: the pet window's message when it cannot load the atlas.
Expected<ui::LoadedAtlas> loadPetFrames(const PreviewSource& src, const std::map<std::string, PetAnimation>& states,
                                        double scale);

}  // namespace tibbly::tools
