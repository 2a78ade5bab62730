// The records both sides exchange: what one side writes, the other reads back unchanged.
#include <gtest/gtest.h>

#include "format/device.h"
#include "format/pet_manifest.h"
#include "format/window_bounds.h"

namespace tibbly {
namespace {

TEST(Records, WindowBoundsRoundTrip) {
  const WindowBounds b{-1920, 10, 416, 416, -1920, 0, 1920, 1080, 2.0};
  EXPECT_EQ(windowBoundsFromJson(Json::parse(toJson(b).dump())), b);
}

TEST(Records, DeviceEventKindNames) {
  for (auto kind : {DeviceEventKind::MousePress, DeviceEventKind::MouseRelease, DeviceEventKind::MouseMove,
                    DeviceEventKind::KeyboardPress, DeviceEventKind::KeyboardRelease}) {
    EXPECT_EQ(deviceEventKindFromName(deviceEventKindName(kind)), kind);
  }
  EXPECT_FALSE(deviceEventKindFromName("wheel"));
}

TEST(Records, InstalledPackageRoundTripKeepsNullOptionsAbsent) {
  InstalledPetPackage p;
  p.id = "cat-2";
  p.name = "Cat";
  p.author = "A";
  p.license = "MIT";
  p.manifest.schemaVersion = 1;
  p.manifest.id = "cat-2";
  p.manifest.frame = {64, 64};
  p.manifest.display.sizePresets = {{"S", 1}, {"M", 2}, {"L", 3}};
  p.manifest.states["idle"] = {{"idle_0"}, 4, true, {}, 3, {}, 0.5};
  p.atlasPath = "/a/pets/cat-2/atlas.png";
  p.revision = std::string(64, 'a');
  auto back = installedPetPackageFromJson(nlohmann::json::parse(toJson(p).dump()));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->manifest, p.manifest);
  EXPECT_EQ(toJson(*back).dump(), toJson(p).dump());
  EXPECT_FALSE(back->manifest.states.at("idle").holdMs) << "null reads back as absent";
  EXPECT_FALSE(back->manifest.display.interactionZones);
  auto broken = installedPetPackageFromJson(nlohmann::json::parse(R"({"id":"x"})"));
  EXPECT_EQ(broken.error(), "missing field `name`");
}

}  // namespace
}  // namespace tibbly
