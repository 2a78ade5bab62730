#pragma once
// What the pet window works from: the prepared package, the 28 animation states, how a requested
// state maps onto one the package has, how long states play, and the shipped pet with its
// code-drawn fallback.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "format/json.h"
#include "format/pet_manifest.h"
#include "format/pet_states.h"
#include "format/expected.h"

namespace tibbly::ui {

inline constexpr const char* kCodeDraw = "code-draw";
inline constexpr const char* kShippedManifestUrl = "/pets/cat-demo/runtime/pet.json";

struct PreparedPetPackage {
  PetManifest manifest;
  std::string atlasUrl;      // or kCodeDraw
  std::string atlasJsonUrl;  // empty for the code-drawn pet
  bool isCodeDrawn() const { return atlasUrl == kCodeDraw; }
};

inline constexpr const auto& kPetStates = kPetStateNames;
inline constexpr const auto& interactionZoneIds = kInteractionZoneIds;
// Requested state -> states tried in order before `idle`.
const std::map<std::string, std::vector<std::string>>& stateFallbacks();
const std::map<std::string, double>& minimumDisplayMs();

std::string resolveState(const PetManifest& manifest, const std::string& requested);
double animationDuration(const PetManifest& manifest, const std::string& state, double floorMs);
double playbackDuration(const PetManifest& manifest, const std::string& state, double floorMs = 250);

// The pet window's own check of a manifest it fetched itself; the value keeps its key order.
Expected<PetManifest> checkPetManifest(const Json& value);
std::string resolveAssetUrl(const std::string& manifestUrl, const std::string& value);

PreparedPetPackage fallbackPetDefinition();

// Reads a URL's bytes; a failure carries the status text (e.g. "404").
using AssetFetcher = std::function<Expected<std::string>(const std::string& url)>;
// Never fails: any problem logs "[pet-package] using bundled fallback:" and gives the fallback.
PreparedPetPackage loadShippedPetPackage(const AssetFetcher& fetch, const std::string& manifestUrl = kShippedManifestUrl);

}  // namespace tibbly::ui
