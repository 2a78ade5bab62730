#pragma once
// A small GIF89a writer for animation previews: one palette of up to 256 colours shared by every
// frame (median cut over all frames), opaque frames, delays in hundredths of a second.
#include <QImage>
#include <string>
#include <vector>

#include "format/expected.h"

namespace tibbly::tools {

struct GifFrame {
  QImage image;      // every frame the same size; alpha is ignored
  int delayCs = 10;  // hundredths of a second
};

// loopForever: repeat the frames endlessly, else play them once and keep the last one.
// Written to `path` + ".partial" first and renamed, so a failure leaves no half-written file.
Expected<void> writeGif(const std::string& path, const std::vector<GifFrame>& frames, bool loopForever);

// Delays for `frames` frames at `fps`, rounded so their running sum stays on the exact timeline,
// never below 2/100 s (viewers slow shorter delays down to 1/10 s).
std::vector<int> gifDelays(size_t frames, double fps);

}  // namespace tibbly::tools
