#include "ui/pet/pet_definition.h"

#include "format/bounded_json.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcPetPackage, "tibbly.pet-package")

namespace tibbly::ui {

const std::map<std::string, std::vector<std::string>>& stateFallbacks() {
  static const std::map<std::string, std::vector<std::string>> table = {
      {"idle_blink", {"idle"}},        {"sleep_enter", {"sleep"}},  {"wake", {"idle"}},
      {"land", {"idle"}},              {"idle_look", {"idle"}},     {"idle_groom", {"idle"}},
      {"annoyed", {"idle"}},           {"sit", {"idle"}},           {"stretch", {"idle"}},
      {"happy", {"idle"}},             {"eat", {"idle"}},           {"petting", {"happy", "idle"}},
      {"petting_happy", {"happy", "idle"}}, {"tail_annoyed", {"annoyed", "idle"}}, {"crawl", {"idle"}},
      {"climb", {"idle"}},             {"jump", {"idle"}},
  };
  return table;
}

const std::map<std::string, double>& minimumDisplayMs() {
  static const std::map<std::string, double> table = {
      {"idle_blink", 650},    {"idle_look", 1200},    {"sit", 1800},        {"stretch", 1700}, {"happy", 1600},
      {"eat", 1800},          {"petting_happy", 900}, {"tail_annoyed", 1300}, {"idle_groom", 1800}, {"annoyed", 1100}};
  return table;
}

std::string resolveState(const PetManifest& manifest, const std::string& requested) {
  if (manifest.states.count(requested)) return requested;
  const auto& fallbacks = stateFallbacks();
  if (auto it = fallbacks.find(requested); it != fallbacks.end()) {
    for (const auto& candidate : it->second) {
      if (manifest.states.count(candidate)) return candidate;
    }
  }
  return "idle";
}

double animationDuration(const PetManifest& manifest, const std::string& state, double floorMs) {
  auto it = manifest.states.find(resolveState(manifest, state));
  if (it == manifest.states.end()) return floorMs;
  const PetAnimation& a = it->second;
  const double length = static_cast<double>(a.frames.size()) / a.fps * 1000.0 + static_cast<double>(a.holdMs.value_or(0));
  return std::max(length, floorMs);
}

double playbackDuration(const PetManifest& manifest, const std::string& state, double floorMs) {
  const auto& minimum = minimumDisplayMs();
  const auto it = minimum.find(state);  // under the requested name
  return std::max(animationDuration(manifest, state, floorMs), it == minimum.end() ? 0.0 : it->second);
}

namespace {

bool isFiniteNumber(const Json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

bool validAnimation(const Json& a) {
  if (!a.is_object()) return false;
  const auto frames = a.find("frames");
  if (frames == a.end() || !frames->is_array() || frames->empty()) return false;
  if (!std::all_of(frames->begin(), frames->end(), [](const Json& f) { return f.is_string(); })) return false;
  const auto fps = a.find("fps");
  if (fps == a.end() || !fps->is_number() || !(fps->get<double>() > 0)) return false;
  const auto loop = a.find("loop");
  if (loop == a.end() || !loop->is_boolean()) return false;
  if (const auto hold = a.find("holdMs"); hold != a.end()) {
    if (!isFiniteNumber(*hold) || hold->get<double>() < 0) return false;
  }
  return true;
}

bool validZone(const Json& z) {
  if (!z.is_object()) return false;
  const auto id = z.find("id");
  if (id == z.end() || !id->is_string() || !isOneOf(interactionZoneIds, id->get<std::string>())) {
    return false;
  }
  const auto shape = z.find("shape");
  if (shape == z.end() || !shape->is_string() || (*shape != "rect" && *shape != "ellipse")) return false;
  for (const char* key : {"x", "y", "width", "height"}) {
    const auto v = z.find(key);
    if (v == z.end() || !isFiniteNumber(*v)) return false;
  }
  return z["width"].get<double>() > 0 && z["height"].get<double>() > 0;
}

}  // namespace

Expected<PetManifest> checkPetManifest(const Json& value) {
  auto member = [&](const Json& obj, const char* key) -> const Json* {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
  };
  const Json* schema = member(value, "schemaVersion");
  if (!value.is_object() || !schema || !schema->is_number() || schema->get<double>() != 1) {
    return fail("Unsupported pet manifest schema");
  }
  const Json* assets = member(value, "assets");
  const Json* atlas = assets ? member(*assets, "atlas") : nullptr;
  const Json* atlasJson = assets ? member(*assets, "atlasJson") : nullptr;
  if (!atlas || !atlas->is_string() || !atlasJson || !atlasJson->is_string()) return fail("Pet manifest assets are missing");
  const Json* frame = member(value, "frame");
  const Json* fw = frame ? member(*frame, "width") : nullptr;
  const Json* fh = frame ? member(*frame, "height") : nullptr;
  if (!fw || !fw->is_number() || !fh || !fh->is_number()) return fail("Pet manifest frame size is missing");
  const Json* display = member(value, "display");
  const Json* presets = display ? member(*display, "sizePresets") : nullptr;
  if (!display || !display->is_object() || !presets || !presets->is_object()) {
    return fail("Pet manifest display settings are missing");
  }
  if (const Json* zones = member(*display, "interactionZones")) {
    if (!zones->is_array() || !std::all_of(zones->begin(), zones->end(), validZone)) {
      return fail("Pet manifest interaction zones are invalid");
    }
  }
  const Json* states = member(value, "states");
  const Json* idle = states ? member(*states, "idle") : nullptr;
  if (!states || !states->is_object() || !idle || !validAnimation(*idle)) {
    return fail("Pet manifest must provide an idle animation");
  }
  for (const auto& [name, animation] : states->items()) {
    if (!validAnimation(animation)) return fail("Invalid animation config: " + name);
  }
  // The record the scene works with; a manifest that passes the check but not the typed
  // reading (a fractional frame width, say) is refused the same way.
  auto manifest = petManifestFromJson(nlohmann::json::parse(value.dump()));
  if (!manifest) return fail("Invalid pet manifest: " + manifest.error());
  return manifest;
}

std::string resolveAssetUrl(const std::string& manifestUrl, const std::string& value) {
  if (value == kCodeDraw) return value;
  for (const char* prefix : {"http:", "https:", "asset:", "tibbly:", "/"}) {
    if (value.rfind(prefix, 0) == 0) return value;
  }
  const size_t slash = manifestUrl.find_last_of('/');
  return (slash == std::string::npos ? std::string() : manifestUrl.substr(0, slash + 1)) + value;
}

PreparedPetPackage fallbackPetDefinition() {
  PetManifest m;
  m.schemaVersion = 1;
  m.id = "zizer-izuzari-fallback";
  m.name = "Zodir";
  m.author = "Tibbly";
  m.license = "proprietary";
  m.assets = {kCodeDraw, ""};
  m.frame = {512, 512};
  m.display.defaultVisibleHeight = 160;
  m.display.sizePresets = {{"S", 128}, {"M", 160}, {"L", 192}};
  m.display.contentBox = {0, 0, 512, 512};
  m.display.anchor = {256, 496};
  m.display.hitbox = {40, 40, 432, 456};
  auto frames = [](const std::string& state, int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(state + "_" + std::to_string(i));
    return names;
  };
  m.states["idle"] = {frames("idle", 2), 8, true, {}, {}, {}, {}};
  m.states["type"] = {frames("type", 2), 8, true, {}, 2, {}, {}};
  m.states["walk"] = {frames("walk", 4), 8, true, {}, {}, {}, {}};
  m.states["sleep"] = {frames("sleep", 3), 2, true, {}, {}, {}, {}};
  m.states["drag"] = {frames("drag", 1), 8, true, {}, 10, {}, {}};
  m.states["fall"] = {frames("fall", 2), 8, false, {}, 10, {}, {}};
  return {m, kCodeDraw, ""};
}

PreparedPetPackage loadShippedPetPackage(const AssetFetcher& fetch, const std::string& manifestUrl) {
  auto attempt = [&]() -> Expected<PreparedPetPackage> {
    auto body = fetch(manifestUrl);
    if (!body) return fail("Unable to load pet package: " + body.error());
    auto value = parseBoundedOrderedJson(*body);
    if (!value) return fail(value.error());
    auto manifest = checkPetManifest(*value);
    if (!manifest) return fail(manifest.error());
    PreparedPetPackage p;
    p.atlasUrl = resolveAssetUrl(manifestUrl, manifest->assets.atlas);
    p.atlasJsonUrl = resolveAssetUrl(manifestUrl, manifest->assets.atlasJson);
    p.manifest = std::move(*manifest);
    return p;
  };
  auto prepared = attempt();
  if (prepared) return std::move(*prepared);
  qCWarning(lcPetPackage).noquote() << "[pet-package] using bundled fallback:" << QString::fromStdString(prepared.error());
  return fallbackPetDefinition();
}

}  // namespace tibbly::ui
