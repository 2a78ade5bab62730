// State resolution, durations, the window's own manifest check, asset URLs, the shipped package
// and its code-drawn fallback.
#include "ui/pet/pet_definition.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cmath>

#include "tibbly/shipped_pet_json.h"

namespace tibbly::ui {
namespace {

PetManifest withStates(std::initializer_list<const char*> names) {
  PetManifest m;
  for (const char* n : names) m.states[n] = {{std::string(n) + "_0"}, 5, true, {}, {}, {}, {}};
  return m;
}

AssetFetcher shippedFetcher() {
  return [](const std::string& url) -> Expected<std::string> {
    QFile f(QString::fromStdString(":" + url));
    if (!f.open(QIODevice::ReadOnly)) return fail("404");
    return f.readAll().toStdString();
  };
}

PetManifest shipped() {
  auto p = loadShippedPetPackage(shippedFetcher());
  EXPECT_FALSE(p.isCodeDrawn());
  return p.manifest;
}

TEST(PetStates, ResolutionFollowsTheFallbackTable) {
  const PetManifest full = shipped();
  const PetManifest happyOnly = withStates({"idle", "happy", "sleep", "annoyed"});
  const PetManifest bare = withStates({"idle"});
  struct Case {
    const PetManifest* m;
    const char* requested;
    const char* expected;
  };
  const Case cases[] = {
      {&full, "petting_happy", "petting_happy"}, {&happyOnly, "petting_happy", "happy"},
      {&bare, "petting_happy", "idle"},          {&happyOnly, "petting", "happy"},
      {&happyOnly, "sleep_enter", "sleep"},      {&bare, "sleep_enter", "idle"},
      {&happyOnly, "tail_annoyed", "annoyed"},   {&bare, "tail_annoyed", "idle"},
      {&happyOnly, "run", "idle"},               {&happyOnly, "pounce", "idle"},
      {&happyOnly, "swat", "idle"},              {&happyOnly, "roll", "idle"},
      {&happyOnly, "knead", "idle"},             {&happyOnly, "type", "idle"},
      {&happyOnly, "walk", "idle"},              {&happyOnly, "drag", "idle"},
      {&happyOnly, "fall", "idle"},              {&bare, "dance", "idle"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveState(*c.m, c.requested), c.expected) << c.requested;
  EXPECT_EQ(kPetStates.size(), 28u);
}

TEST(PetStates, ShippedDurations) {
  const PetManifest m = shipped();
  // state, animation length without floor, playback with the default floor of 250 ms.
  struct Case {
    const char* state;
    double length, played;
  };
  const Case cases[] = {
      {"idle", 666.67, 666.67},    {"idle_blink", 250, 650},      {"type", 500, 500},
      {"walk", 1000, 1000},        {"sleep_enter", 600, 600},     {"sleep", 2000, 2000},
      {"wake", 600, 600},          {"drag", 666.67, 666.67},      {"fall", 375, 375},
      {"land", 333.33, 333.33},    {"idle_look", 750, 1200},      {"idle_groom", 800, 1800},
      {"annoyed", 1200, 1200},     {"sit", 1600, 1800},           {"stretch", 1500, 1700},
      {"happy", 1100, 1600},       {"eat", 3000, 3000},           {"crawl", 1200, 1200},
      {"climb", 1200, 1200},       {"jump", 777.78, 777.78},      {"petting", 800, 800},
      {"petting_happy", 1000, 1000}, {"tail_annoyed", 428.57, 1300}, {"roll", 3033.33, 3033.33},
      {"knead", 3000, 3000},       {"run", 500, 500},             {"pounce", 600, 600},
      {"swat", 500, 500},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(animationDuration(m, c.state, 0), c.length, 0.01) << c.state;
    EXPECT_NEAR(playbackDuration(m, c.state), c.played, 0.01) << c.state;
  }
  EXPECT_NEAR(animationDuration(m, "fall", 350), 375, 0.01);
  EXPECT_NEAR(animationDuration(m, "land", 150), 333.33, 0.01);
  EXPECT_NEAR(animationDuration(m, "swat", 500), 500, 0.01);
  EXPECT_NEAR(animationDuration(m, "pounce", 700), 700, 0.01);
  // The minimum is looked up under the requested name: happy plays at least 900 ms as petting_happy.
  const PetManifest happyOnly = withStates({"idle", "happy"});
  EXPECT_NEAR(playbackDuration(happyOnly, "petting_happy"), 900, 0.01);
}

TEST(PetManifestCheck, RefusalsInOrder) {
  const Json valid = Json::parse(std::string(reinterpret_cast<const char*>(kShippedPetJson), kShippedPetJson_size));
  ASSERT_TRUE(checkPetManifest(valid).ok());
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    std::string expected;
  };
  const Case cases[] = {
      {"a list", [](Json& j) { j = Json::array(); }, "Unsupported pet manifest schema"},
      {"schema 2", [](Json& j) { j["schemaVersion"] = 2; }, "Unsupported pet manifest schema"},
      {"assets", [](Json& j) { j["assets"].erase("atlasJson"); }, "Pet manifest assets are missing"},
      {"frame", [](Json& j) { j["frame"]["width"] = "512"; }, "Pet manifest frame size is missing"},
      {"display", [](Json& j) { j["display"].erase("sizePresets"); }, "Pet manifest display settings are missing"},
      {"zone width 0", [](Json& j) { j["display"]["interactionZones"][0]["width"] = 0; },
       "Pet manifest interaction zones are invalid"},
      {"zone paw", [](Json& j) { j["display"]["interactionZones"][1]["id"] = "paw"; },
       "Pet manifest interaction zones are invalid"},
      {"states list", [](Json& j) { j["states"] = Json::array(); }, "Pet manifest must provide an idle animation"},
      {"idle fps 0", [](Json& j) { j["states"]["idle"]["fps"] = 0; }, "Pet manifest must provide an idle animation"},
      {"walk no frames", [](Json& j) { j["states"]["walk"]["frames"] = Json::array(); }, "Invalid animation config: walk"},
      {"sit negative hold", [](Json& j) { j["states"]["sit"]["holdMs"] = -1; }, "Invalid animation config: sit"},
      {"first bad state in manifest order", [](Json& j) {
         j["states"]["swat"]["loop"] = "no";
         j["states"]["type"]["loop"] = "no";
       }, "Invalid animation config: type"},
  };
  for (const auto& c : cases) {
    Json j = valid;
    c.change(j);
    auto r = checkPetManifest(j);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.expected) << c.what;
  }
  Json noZones = valid;
  noZones["display"].erase("interactionZones");
  noZones["states"]["idle"]["holdMs"] = 0;
  EXPECT_TRUE(checkPetManifest(noZones).ok());
}

TEST(AssetUrls, ResolvedAgainstTheManifest) {
  EXPECT_EQ(resolveAssetUrl("/pets/cat-demo/runtime/pet.json", "atlas.png"), "/pets/cat-demo/runtime/atlas.png");
  EXPECT_EQ(resolveAssetUrl("pet.json", "atlas.png"), "atlas.png");
  EXPECT_EQ(resolveAssetUrl("/pets/x/pet.json", "/other/atlas.png"), "/other/atlas.png");
  EXPECT_EQ(resolveAssetUrl("/pets/x/pet.json", "https://cdn.example/a.png"), "https://cdn.example/a.png");
  EXPECT_EQ(resolveAssetUrl("/pets/x/pet.json", "asset://localhost/a.png"), "asset://localhost/a.png");
  EXPECT_EQ(resolveAssetUrl("/pets/x/pet.json", "code-draw"), "code-draw");
}

TEST(ShippedPackage, LoadsOrFallsBackToTheCodeDrawnCat) {
  auto p = loadShippedPetPackage(shippedFetcher());
  EXPECT_EQ(p.manifest.id, "zizer-izuzari");
  EXPECT_EQ(p.atlasUrl, "/pets/cat-demo/runtime/atlas.png");
  EXPECT_EQ(p.atlasJsonUrl, "/pets/cat-demo/runtime/atlas.json");

  for (const auto& [what, body] : std::vector<std::pair<std::string, Expected<std::string>>>{
           {"missing", fail("404")}, {"malformed", std::string("{\"schemaVersion\":")}, {"not a pet", std::string("{}")}}) {
    testing::internal::CaptureStderr();
    auto fallback = loadShippedPetPackage([&](const std::string&) { return body; });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fallback.isCodeDrawn()) << what;
    EXPECT_EQ(fallback.atlasJsonUrl, "") << what;
    EXPECT_NE(log.find("[pet-package] using bundled fallback:"), std::string::npos) << what << ": " << log;
    std::vector<std::string> states;
    for (const auto& [name, a] : fallback.manifest.states) states.push_back(name);
    EXPECT_EQ(states, (std::vector<std::string>{"drag", "fall", "idle", "sleep", "type", "walk"})) << what;
  }
  const auto f = fallbackPetDefinition();
  EXPECT_EQ(f.manifest.id, "zizer-izuzari-fallback");
  EXPECT_EQ(f.manifest.states.at("fall").loop, false);
  EXPECT_EQ(f.manifest.states.at("drag").priority, 10u);
  EXPECT_EQ(f.manifest.display.anchor, (PetPoint{256, 496}));
}

TEST(ShippedPackage, ManifestAndAtlasAgreeWithEachOtherAndTheTables) {
  QFile atlasFile(":/pets/cat-demo/runtime/atlas.json");
  ASSERT_TRUE(atlasFile.open(QIODevice::ReadOnly));
  const Json atlas = Json::parse(atlasFile.readAll().toStdString());
  QFile petFile(":/pets/cat-demo/runtime/pet.json");
  ASSERT_TRUE(petFile.open(QIODevice::ReadOnly));
  const QByteArray petBytes = petFile.readAll();
  EXPECT_EQ(petBytes.toStdString(), std::string(reinterpret_cast<const char*>(kShippedPetJson), kShippedPetJson_size))
      << "the core's copy is the served file, byte for byte";
  const Json pet = Json::parse(petBytes.toStdString());

  EXPECT_EQ(atlas["meta"].dump(), R"({"image":"atlas.png","format":"RGBA8888","size":{"w":4096,"h":8704},"scale":"1"})");
  ASSERT_EQ(atlas["frames"].size(), 133u);
  int index = 0;
  for (const auto& [state, animation] : pet["states"].items()) {
    int k = 0;
    for (const auto& name : animation["frames"]) {
      EXPECT_EQ(name, state + "_" + std::to_string(k++));
      const Json& f = atlas["frames"].at(name.get<std::string>());
      EXPECT_EQ(f["frame"].dump(), Json({{"x", 512 * (index % 8)}, {"y", 512 * (index / 8)}, {"w", 512}, {"h", 512}}).dump())
          << name;
      EXPECT_EQ(f["rotated"], false);
      EXPECT_EQ(f["trimmed"], false);
      EXPECT_EQ(f["spriteSourceSize"].dump(), R"({"x":0,"y":0,"w":512,"h":512})");
      EXPECT_EQ(f["sourceSize"].dump(), R"({"w":512,"h":512})");
      ++index;
    }
  }
  EXPECT_EQ(index, 133);
  EXPECT_EQ(atlas["frames"]["idle_blink_0"]["frame"]["x"], 2048);
  EXPECT_EQ(atlas["frames"]["type_2"]["frame"]["y"], 512);
  EXPECT_EQ(atlas["frames"]["swat_5"]["frame"].dump(), R"({"x":2048,"y":8192,"w":512,"h":512})");

  const PetManifest m = shipped();
  EXPECT_EQ(m.display.hitbox, (PetRect{40, 40, 432, 456}));
  EXPECT_EQ(m.display.sizePresets, (std::map<std::string, double>{{"L", 192}, {"M", 160}, {"S", 128}}));
  ASSERT_TRUE(m.display.interactionZones);
  ASSERT_EQ(m.display.interactionZones->size(), 6u);
  EXPECT_EQ((*m.display.interactionZones)[0], (PetInteractionZone{"tail", "ellipse", 42, 340, 128, 136}));
  EXPECT_EQ((*m.display.interactionZones)[5], (PetInteractionZone{"body", "rect", 198, 196, 116, 128}));
  EXPECT_EQ(m.states.at("tail_annoyed").cooldownMs, 10000u);
  EXPECT_EQ(m.states.at("knead").holdMs, 2000u);
  EXPECT_EQ(m.states.at("idle_look").weight, 1.0);
}

}  // namespace
}  // namespace tibbly::ui
