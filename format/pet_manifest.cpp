#include "format/pet_manifest.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tibbly {

namespace {

Json rectJson(const PetRect& r) { return Json{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}; }

template <typename T>
Json orNull(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// A reading failure: where, and what. Thrown inside the reader, caught at its entry points.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::string: return "string " + v.dump();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

class Reader {
 public:
  Reader(const nlohmann::json& j, std::string path) : j_(j), path_(std::move(path)) {}

  [[noreturn]] void error(const std::string& what) const {
    throw ReadError(path_.empty() ? what : path_ + ": " + what);
  }
  [[noreturn]] void expected(const std::string& what) const { error("invalid type: " + describe(j_) + ", expected " + what); }

  void requireObject() const {
    if (!j_.is_object()) expected("a map");
  }
  bool has(const std::string& key) const { return j_.is_object() && j_.contains(key); }
  // An optional manifest key: absent or null both mean "not given".
  bool given(const std::string& key) const { return has(key) && !j_.at(key).is_null(); }
  Reader at(const std::string& key) const {
    requireObject();
    if (!j_.contains(key)) error("missing field `" + key + "`");
    return Reader(j_.at(key), path_.empty() ? key : path_ + "." + key);
  }
  Reader index(size_t i) const { return Reader(j_.at(i), path_ + "[" + std::to_string(i) + "]"); }

  std::string string() const {
    if (!j_.is_string()) expected("a string");
    return j_.get<std::string>();
  }
  bool boolean() const {
    if (!j_.is_boolean()) expected("a boolean");
    return j_.get<bool>();
  }
  double number() const {
    if (!j_.is_number()) expected("a number");
    return j_.get<double>();
  }
  uint64_t unsignedInt(uint64_t max, const char* name) const {
    if (j_.is_number_unsigned()) {
      const uint64_t v = j_.get<uint64_t>();
      if (v > max) error("invalid value: integer `" + j_.dump() + "`, expected " + name);
      return v;
    }
    if (j_.is_number_integer()) error("invalid value: integer `" + j_.dump() + "`, expected " + name);
    expected(name);
  }
  uint32_t u32() const { return static_cast<uint32_t>(unsignedInt(std::numeric_limits<uint32_t>::max(), "u32")); }
  uint64_t u64() const { return unsignedInt(std::numeric_limits<uint64_t>::max(), "u64"); }
  const nlohmann::json& json() const { return j_; }
  const std::string& path() const { return path_; }

 private:
  const nlohmann::json& j_;
  std::string path_;
};

PetRect readRect(const Reader& r) {
  r.requireObject();
  return {r.at("x").number(), r.at("y").number(), r.at("width").number(), r.at("height").number()};
}

PetAnimation readAnimation(const Reader& r) {
  r.requireObject();
  PetAnimation a;
  const Reader frames = r.at("frames");
  if (!frames.json().is_array()) frames.expected("a sequence");
  for (size_t i = 0; i < frames.json().size(); ++i) a.frames.push_back(frames.index(i).string());
  a.fps = r.at("fps").number();
  a.loop = r.at("loop").boolean();
  if (r.given("holdMs")) a.holdMs = r.at("holdMs").u64();
  if (r.given("priority")) a.priority = r.at("priority").u64();
  if (r.given("cooldownMs")) a.cooldownMs = r.at("cooldownMs").u64();
  if (r.given("weight")) a.weight = r.at("weight").number();
  return a;
}

PetManifest readManifest(const Reader& r) {
  r.requireObject();
  PetManifest m;
  m.schemaVersion = r.at("schemaVersion").u32();
  m.id = r.at("id").string();
  m.name = r.at("name").string();
  m.author = r.at("author").string();
  m.license = r.at("license").string();
  const Reader assets = r.at("assets");
  assets.requireObject();
  m.assets = {assets.at("atlas").string(), assets.at("atlasJson").string()};
  const Reader frame = r.at("frame");
  frame.requireObject();
  m.frame = {frame.at("width").u32(), frame.at("height").u32()};
  const Reader d = r.at("display");
  d.requireObject();
  m.display.defaultVisibleHeight = d.at("defaultVisibleHeight").number();
  const Reader presets = d.at("sizePresets");
  presets.requireObject();
  for (const auto& [key, value] : presets.json().items()) m.display.sizePresets[key] = presets.at(key).number();
  m.display.contentBox = readRect(d.at("contentBox"));
  const Reader anchor = d.at("anchor");
  anchor.requireObject();
  m.display.anchor = {anchor.at("x").number(), anchor.at("y").number()};
  m.display.hitbox = readRect(d.at("hitbox"));
  if (d.given("interactionZones")) {
    const Reader zones = d.at("interactionZones");
    if (!zones.json().is_array()) zones.expected("a sequence");
    std::vector<PetInteractionZone> list;
    for (size_t i = 0; i < zones.json().size(); ++i) {
      const Reader z = zones.index(i);
      z.requireObject();
      list.push_back({z.at("id").string(), z.at("shape").string(), z.at("x").number(), z.at("y").number(),
                      z.at("width").number(), z.at("height").number()});
    }
    m.display.interactionZones = std::move(list);
  }
  const Reader states = r.at("states");
  states.requireObject();
  for (const auto& [key, value] : states.json().items()) m.states[key] = readAnimation(states.at(key));
  return m;
}

template <typename F>
auto guarded(F&& f) -> Expected<decltype(f())> {
  try {
    return f();
  } catch (const ReadError& e) {
    return fail(e.what());
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

}  // namespace

Json toJson(const PetManifest& m) {
  Json presets = Json::object();
  for (const auto& [k, v] : m.display.sizePresets) presets[k] = v;
  Json display{{"defaultVisibleHeight", m.display.defaultVisibleHeight},
               {"sizePresets", presets},
               {"contentBox", rectJson(m.display.contentBox)},
               {"anchor", Json{{"x", m.display.anchor.x}, {"y", m.display.anchor.y}}},
               {"hitbox", rectJson(m.display.hitbox)}};
  if (m.display.interactionZones) {
    Json zones = Json::array();
    for (const auto& z : *m.display.interactionZones) {
      zones.push_back(Json{{"id", z.id}, {"shape", z.shape}, {"x", z.x}, {"y", z.y}, {"width", z.width}, {"height", z.height}});
    }
    display["interactionZones"] = std::move(zones);
  }
  Json states = Json::object();
  for (const auto& [name, a] : m.states) {
    states[name] = Json{{"frames", a.frames},          {"fps", a.fps},
                        {"loop", a.loop},              {"holdMs", orNull(a.holdMs)},
                        {"priority", orNull(a.priority)}, {"cooldownMs", orNull(a.cooldownMs)},
                        {"weight", orNull(a.weight)}};
  }
  return Json{{"schemaVersion", m.schemaVersion},
              {"id", m.id},
              {"name", m.name},
              {"author", m.author},
              {"license", m.license},
              {"assets", Json{{"atlas", m.assets.atlas}, {"atlasJson", m.assets.atlasJson}}},
              {"frame", Json{{"width", m.frame.width}, {"height", m.frame.height}}},
              {"display", std::move(display)},
              {"states", std::move(states)}};
}

Json toJson(const InstalledPetPackage& p) {
  return Json{{"id", p.id},
              {"name", p.name},
              {"author", p.author},
              {"license", p.license},
              {"builtIn", p.builtIn},
              {"manifest", toJson(p.manifest)},
              {"atlasPath", p.atlasPath},
              {"atlasJsonPath", p.atlasJsonPath},
              {"revision", p.revision}};
}

Expected<PetManifest> petManifestFromJson(const nlohmann::json& j) {
  return guarded([&] { return readManifest(Reader(j, "")); });
}

Expected<Atlas> atlasFromJson(const nlohmann::json& j) {
  return guarded([&] {
    const Reader root(j, "");
    root.requireObject();
    const Reader frames = root.at("frames");
    frames.requireObject();
    Atlas atlas;
    for (const auto& [name, value] : frames.json().items()) {
      const Reader f = frames.at(name);
      f.requireObject();
      AtlasFrame af;
      const Reader rect = f.at("frame");
      rect.requireObject();
      af.frame = {rect.at("x").u32(), rect.at("y").u32(), rect.at("w").u32(), rect.at("h").u32()};
      // These two may only be absent, never null.
      if (f.has("rotated")) af.rotated = f.at("rotated").boolean();
      if (f.has("trimmed")) af.trimmed = f.at("trimmed").boolean();
      atlas.frames[name] = af;
    }
    return atlas;
  });
}

Expected<InstalledPetPackage> installedPetPackageFromJson(const nlohmann::json& j) {
  return guarded([&] {
    const Reader r(j, "");
    r.requireObject();
    InstalledPetPackage p;
    p.id = r.at("id").string();
    p.name = r.at("name").string();
    p.author = r.at("author").string();
    p.license = r.at("license").string();
    p.builtIn = r.at("builtIn").boolean();
    p.manifest = readManifest(r.at("manifest"));
    p.atlasPath = r.at("atlasPath").string();
    p.atlasJsonPath = r.at("atlasJsonPath").string();
    p.revision = r.at("revision").string();
    return p;
  });
}

}  // namespace tibbly
