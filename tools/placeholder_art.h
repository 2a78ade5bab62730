#pragma once
// Placeholder frames for a new package: a card in the state's own colour standing on the ground
// line, with the state's name, the frame's number and a marker that moves from frame to frame.
#include <QImage>
#include <string>

#include "format/pet_manifest.h"

namespace tibbly::tools {

struct PlaceholderFrame {
  std::string state;
  int stateIndex = 0;  // position in the list of known states: picks the colour
  int frame = 0;       // 0-based
  int frames = 1;
};

QColor placeholderColour(int stateIndex);

// Draws one frame of `size` into `target` at `at`; `body` is the card's rectangle in frame pixels.
void drawPlaceholderFrame(QImage& target, QPoint at, QSize size, const PetRect& body, const PlaceholderFrame& f);

}  // namespace tibbly::tools
