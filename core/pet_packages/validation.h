#pragma once
// Validation of an unpacked pet package directory: pet.json, atlas.json and atlas.png.
#include <cstdint>
#include <string>

#include "format/pet_manifest.h"
#include "format/expected.h"

namespace tibbly::core::packages {

inline constexpr uint64_t kPetJsonLimit = 1048576;
inline constexpr uint64_t kAtlasJsonLimit = 10485760;
inline constexpr uint64_t kAtlasPngLimit = 199229440;
inline constexpr const char* kReservedPetId = "zizer-izuzari";

// decodeAtlas = false skips only the full decode of atlas.png (its header is still read and
// checked): for re-reading files that were fully validated moments before, under the store's lock.
Expected<PetManifest> validate_package_files(const std::string& directory, bool decodeAtlas = true);

// The values of a parsed pet.json, without its files.
Expected<void> validate_manifest(const PetManifest& manifest);
Expected<void> enforce_file_size(const std::string& path, uint64_t largest, const std::string& label);
Expected<void> validate_text(const std::string& value, size_t largest, const std::string& label);
Expected<void> validate_display(const PetDisplay& display, uint32_t frameWidth, uint32_t frameHeight);
Expected<void> validate_interaction_zone(const PetInteractionZone& zone, uint32_t frameWidth, uint32_t frameHeight);
Expected<void> validate_atlas(const PetManifest& manifest, const Atlas& atlas, uint32_t imageWidth,
                              uint32_t imageHeight);

// 1 to 64 bytes of a-z, 0-9 and '-', no '-' at either end, never two in a row.
bool isValidPetId(const std::string& id);
bool isSupportedStateName(const std::string& name);
// The value in double quotes with escapes, as validation messages show text.
std::string quotedLiteral(const std::string& value);
// Shortest decimal text that reads back as the same double, never with an exponent.
std::string formatFloat(double value);
// Parses pet.json bytes (strict JSON, typed), without validating the values.
Expected<PetManifest> parseManifest(const std::string& bytes);
Expected<Atlas> parseAtlas(const std::string& bytes);

}  // namespace tibbly::core::packages
