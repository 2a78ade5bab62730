#pragma once
// Cut frames kept on disk between runs, so a warm start shows the pet without decoding its atlas.
// One file per package id, revision and scale; a file that is missing, stale or damaged is simply
// rebuilt, and entries that no longer match are pruned.
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/pet/atlas_loader.h"

namespace tibbly::ui {

class FrameCache {
 public:
  // dir: "$XDG_CACHE_HOME/com.tibbly.tibbly" (an empty dir disables the cache).
  explicit FrameCache(QString dir) : dir_(std::move(dir)) {}
  static FrameCache standard();

  // key: everything the frames depend on (id, revision, atlas identity, scale). `onEarly` gets the
  // frames written as early ones as soon as they are read and checked, before the rest.
  std::optional<LoadedAtlas> read(const std::string& key,
                                  const std::function<void(const LoadedAtlas&)>& onEarly = {}) const;
  // Atomic: a reader sees the old file or the whole new one. True once the new file is in place;
  // failures are logged. The frames named in `early` are stored first.
  bool write(const std::string& key, const LoadedAtlas& atlas, const std::vector<std::string>& early = {}) const;
  // Marks `current` as used and removes all but the `keep` most recently used entries.
  void prune(const std::string& current, int keep = 6) const;
  QString pathFor(const std::string& key) const;

 private:
  QString dir_;
};

}  // namespace tibbly::ui
