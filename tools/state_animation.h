#pragma once
// One state played as the pet window shows it at size M on a screen of scale 2: its frames in
// their window with the ground shadow, each held for its share of the state's fps.
#include <string>
#include <vector>

#include "format/expected.h"
#include "tools/gif_writer.h"
#include "tools/pack_source.h"

namespace tibbly::tools {

struct StateAnimation {
  std::string plays;  // the state actually shown (a fallback when the package lacks the one asked for)
  bool loop = false;
  std::vector<GifFrame> frames;
};

Expected<StateAnimation> renderStateAnimation(const PreviewSource& src, const std::string& state);

}  // namespace tibbly::tools
