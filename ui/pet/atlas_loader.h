#pragma once
// Turns a package's atlas into what the pet window draws and hit-tests: each frame the states use,
// cut while the PNG is decoded row by row (the atlas is never decoded whole), trimmed to its
// visible pixels and scaled to display size, plus a 1-bit "alpha > 24" mask at frame resolution.
#include <QFile>
#include <QImage>
#include <QPoint>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "format/pet_manifest.h"
#include "format/expected.h"

namespace tibbly::ui {

inline constexpr int kHitAlphaThreshold = 24;
// The most memory loading one atlas may hold at once: frames at display scale, hit masks, rows
// being cut, the frame cache entry being written and the canvas's converted frames. The shipped
// atlas at three device pixels per point and the largest size preset needs about 300 MiB.
inline constexpr uint64_t kAtlasLoadBudgetBytes = 384ull << 20;

// Hit-mask bits, shared by every frame name that points at the same rectangle.
class FrameMask {
 public:
  FrameMask() = default;
  FrameMask(std::initializer_list<uint8_t> bytes) : bytes_(std::make_shared<std::vector<uint8_t>>(bytes)) {}
  void assign(size_t n, uint8_t value) { bytes_ = std::make_shared<std::vector<uint8_t>>(n, value); }
  template <typename It, typename = std::enable_if_t<!std::is_integral_v<It>>>
  void assign(It first, It last) {
    bytes_ = std::make_shared<std::vector<uint8_t>>(first, last);
  }
  size_t size() const { return bytes_ ? bytes_->size() : 0; }
  const uint8_t* data() const { return bytes_ ? bytes_->data() : nullptr; }
  uint8_t* writable() { return bytes_ ? bytes_->data() : nullptr; }  // while nothing shares it yet
  uint8_t operator[](size_t i) const { return (*bytes_)[i]; }
  bool operator==(const FrameMask& o) const {
    return size() == o.size() && (size() == 0 || std::equal(data(), data() + size(), o.data()));
  }

 private:
  std::shared_ptr<std::vector<uint8_t>> bytes_;
};

struct LoadedFrame {
  QImage image;   // visible part at display scale; null for a frame with no visible pixel
  QPoint offset;  // where `image` sits inside the scaled frame
  uint32_t width = 0, height = 0;  // frame size in frame pixels
  FrameMask mask;                  // width x height bits, row-major: alpha > 24

  bool opaqueAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= static_cast<int>(width) || y >= static_cast<int>(height)) return false;
    const size_t bit = static_cast<size_t>(y) * width + static_cast<size_t>(x);
    return (mask[bit / 8] >> (bit % 8)) & 1;
  }
};

// Names that point at the same rectangle share one image and one mask (both copied shallowly).
struct LoadedAtlas {
  std::map<std::string, LoadedFrame> frames;
  double scale = 1;  // display pixels per frame pixel
  size_t bytes() const;  // each shared image and mask counted once
};

// What cutting these rectangles at `scale` holds at most, in bytes, counting each distinct
// rectangle once (see kAtlasLoadBudgetBytes).
uint64_t atlasLoadBytes(const std::vector<AtlasRect>& distinct, double scale);

inline constexpr uint64_t kAtlasJsonReadLimit = 10485760;  // the package format's atlas.json limit

// Opens a file for reading without blocking on a FIFO or device; false (with a reason) for
// anything but a regular file of at most `limit` bytes. Qt resource paths open as they are.
bool openRegularFile(QFile& file, const std::string& path, uint64_t limit, std::string& reason);

// Where atlas files may come from: the shipped package's resources, and below <appdata>/pets/.
class AtlasSources {
 public:
  // shippedRoot: what "/pets/cat-demo/runtime/" maps to (a Qt resource path or a folder).
  AtlasSources(std::string shippedRoot, std::string appDataDir)
      : shippedRoot_(std::move(shippedRoot)), appDataDir_(std::move(appDataDir)) {}
  // A readable file path for an atlas URL, or an error for anything outside the two places.
  Expected<std::string> resolve(const std::string& url) const;
  // The whole file, when it is a regular file of at most `limit` bytes (a FIFO or device is
  // refused without blocking).
  Expected<std::string> read(const std::string& url, uint64_t limit = kAtlasJsonReadLimit) const;

 private:
  std::string shippedRoot_;
  std::string appDataDir_;
};

// Decodes atlas.png at `pngPath` and cuts the frames that `manifest`'s states use, as `atlas`
// places them. scale = display pixels per frame pixel (visible height / content height x dpr).
// Frame names that point at one rectangle are cut once. An atlas whose distinct rectangles need
// more than kAtlasLoadBudgetBytes is refused before any pixel is decoded.
// When `earlyState` is given, `onEarly` gets the frames cut so far as soon as all of that state's
// frames are ready, while the rest of the atlas is still being decoded.
Expected<LoadedAtlas> loadAtlas(const std::string& pngPath, const PetManifest& manifest, const Atlas& atlas, double scale,
                                const std::string& earlyState = {},
                                const std::function<void(const LoadedAtlas&)>& onEarly = {});

}  // namespace tibbly::ui
