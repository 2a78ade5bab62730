#pragma once
// The cat's colours, shared by the code-drawn cat and the shipped atlas's artwork.
#include <QColor>

namespace tibbly::ui::palette {

inline const QColor kFur(0xF5, 0xEF, 0xE0);
inline const QColor kOutline(0x4A, 0x4A, 0x5A);
inline const QColor kIris(0x6B, 0xA3, 0xBE);
inline const QColor kPupil(0x1A, 0x2A, 0x3A);
inline const QColor kHighlight(0xFF, 0xFF, 0xFF);
inline const QColor kInnerEar(0xFB, 0xBD, 0xBD);
inline const QColor kNose(0xE8, 0xA0, 0xA0);
inline const QColor kWhiskers(0x90, 0x90, 0xA0);

}  // namespace tibbly::ui::palette
