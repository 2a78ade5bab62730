#pragma once
// The pet package records: the manifest (pet.json), the atlas description (atlas.json) and the
// installed-package record, with their JSON shapes.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "format/json.h"
#include "format/expected.h"

namespace tibbly {

struct PetRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PetRect&) const = default;
};

struct PetPoint {
  double x = 0, y = 0;
  bool operator==(const PetPoint&) const = default;
};

struct PetAssets {
  std::string atlas;
  std::string atlasJson;
  bool operator==(const PetAssets&) const = default;
};

struct PetFrame {
  uint32_t width = 0, height = 0;
  bool operator==(const PetFrame&) const = default;
};

struct PetInteractionZone {
  std::string id;
  std::string shape;
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PetInteractionZone&) const = default;
};

struct PetDisplay {
  double defaultVisibleHeight = 0;
  std::map<std::string, double> sizePresets;  // byte order
  PetRect contentBox;
  PetPoint anchor;
  PetRect hitbox;
  std::optional<std::vector<PetInteractionZone>> interactionZones;
  bool operator==(const PetDisplay&) const = default;
};

struct PetAnimation {
  std::vector<std::string> frames;
  double fps = 0;
  bool loop = false;
  std::optional<uint64_t> holdMs;
  std::optional<uint64_t> priority;
  std::optional<uint64_t> cooldownMs;
  std::optional<double> weight;
  bool operator==(const PetAnimation&) const = default;
};

struct PetManifest {
  uint32_t schemaVersion = 0;
  std::string id;
  std::string name;
  std::string author;
  std::string license;
  PetAssets assets;
  PetFrame frame;
  PetDisplay display;
  std::map<std::string, PetAnimation> states;  // byte order
  bool operator==(const PetManifest&) const = default;
};

struct AtlasRect {
  uint32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const AtlasRect&) const = default;
};

struct AtlasFrame {
  AtlasRect frame;
  bool rotated = false;
  bool trimmed = false;
  bool operator==(const AtlasFrame&) const = default;
};

struct Atlas {
  std::map<std::string, AtlasFrame> frames;  // byte order
};

struct InstalledPetPackage {
  std::string id;
  std::string name;
  std::string author;
  std::string license;
  bool builtIn = false;
  PetManifest manifest;
  std::string atlasPath;
  std::string atlasJsonPath;
  std::string revision;
};

// The serialized forms, keys in their fixed order.
Json toJson(const PetManifest& m);
Json toJson(const InstalledPetPackage& p);

// Typed reading of parsed JSON with the format's rules: required keys, exact types, integers
// within their width and never negative or fractional, optional manifest keys absent or null.
// Errors name the place, e.g. "states.idle.fps: invalid type: string \"6\", expected a number".
Expected<PetManifest> petManifestFromJson(const nlohmann::json& j);
Expected<Atlas> atlasFromJson(const nlohmann::json& j);
Expected<InstalledPetPackage> installedPetPackageFromJson(const nlohmann::json& j);

}  // namespace tibbly
