#pragma once
// The contact sheet of a package: its geometry over the first idle frame (ground line, anchor,
// content box, hitbox, interaction zones), what a press hits, the pet at each size in its window,
// and every state in a row with its frames, cut by the pet window's own atlas loader.
#include <QImage>
#include <string>
#include <vector>

#include "format/expected.h"
#include "tools/pack_source.h"

namespace tibbly::tools {

struct SheetRow {
  std::string state;
  std::string plays;  // the state shown: itself, or what it falls back to
  int top = 0, height = 0;
  int cells = 0;
  QPoint firstCell;  // centre of the first frame's cell
};

struct ContactSheet {
  QImage image;
  std::vector<SheetRow> rows;  // top to bottom
};

// Failure: the pet window's message for an atlas it cannot load.
Expected<ContactSheet> renderContactSheet(const PreviewSource& src);

}  // namespace tibbly::tools
