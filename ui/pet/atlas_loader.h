#pragma once
// Turns a package's atlas into what the pet window draws and hit-tests: each frame the states use,
// cut while the PNG is decoded row by row (the atlas is never decoded whole), trimmed to its
// visible pixels and scaled to display size, plus a 1-bit "alpha > 24" mask at frame resolution.
#include <QImage>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "format/pet_manifest.h"
#include "format/expected.h"

namespace tibbly::ui {

inline constexpr int kHitAlphaThreshold = 24;

struct LoadedFrame {
  QImage image;   // visible part at display scale; null for a frame with no visible pixel
  QPoint offset;  // where `image` sits inside the scaled frame
  uint32_t width = 0, height = 0;  // frame size in frame pixels
  std::vector<uint8_t> mask;       // width x height bits, row-major: alpha > 24

  bool opaqueAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= static_cast<int>(width) || y >= static_cast<int>(height)) return false;
    const size_t bit = static_cast<size_t>(y) * width + static_cast<size_t>(x);
    return (mask[bit / 8] >> (bit % 8)) & 1;
  }
};

struct LoadedAtlas {
  std::map<std::string, LoadedFrame> frames;
  double scale = 1;  // display pixels per frame pixel
  size_t bytes() const;
};

// Where atlas files may come from: the shipped package's resources, and below <appdata>/pets/.
class AtlasSources {
 public:
  // shippedRoot: what "/pets/cat-demo/runtime/" maps to (a Qt resource path or a folder).
  AtlasSources(std::string shippedRoot, std::string appDataDir)
      : shippedRoot_(std::move(shippedRoot)), appDataDir_(std::move(appDataDir)) {}
  // A readable file path for an atlas URL, or an error for anything outside the two places.
  Expected<std::string> resolve(const std::string& url) const;
  Expected<std::string> read(const std::string& url) const;

 private:
  std::string shippedRoot_;
  std::string appDataDir_;
};

// Decodes atlas.png at `pngPath` and cuts the frames that `manifest`'s states use, as `atlas`
// places them. scale = display pixels per frame pixel (visible height / content height x dpr).
// When `earlyState` is given, `onEarly` gets the frames cut so far as soon as all of that state's
// frames are ready, while the rest of the atlas is still being decoded.
Expected<LoadedAtlas> loadAtlas(const std::string& pngPath, const PetManifest& manifest, const Atlas& atlas, double scale,
                                const std::string& earlyState = {},
                                const std::function<void(const LoadedAtlas&)>& onEarly = {});

}  // namespace tibbly::ui
