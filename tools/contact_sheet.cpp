#include "tools/contact_sheet.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <map>

#include "format/pet_states.h"
#include "tools/pet_frames.h"
#include "ui/pet/pet_definition.h"
#include "ui/pet/scene/gesture.h"
#include "ui/pet/scene/pet_scene.h"

namespace tibbly::tools {

namespace {

constexpr int kMargin = 28;
constexpr int kLabelWidth = 236;
constexpr int kCell = 96;
constexpr int kCellGap = 10;
constexpr int kCaption = 16;
constexpr int kCellsPerLine = 12;
constexpr int kBig = 320;     // the geometry panel's frame size
constexpr int kHitMap = 200;  // the hit map's frame size

const QColor kPaper(0xfa, 0xf8, 0xf4);
const QColor kInk(0x2b, 0x2a, 0x28);
const QColor kMuted(0x76, 0x72, 0x6b);
const QColor kRule(0xdd, 0xd8, 0xcf);
const QColor kStripe(0xf3, 0xf0, 0xe9);
const QColor kFallback(0xb3, 0x5c, 0x00);
const QColor kWarning(0xc0, 0x22, 0x22);
const QColor kGround(0x1f, 0x9d, 0x55);
const QColor kAnchor(0xd0, 0x20, 0x8f);
const QColor kContent(0x2f, 0x6f, 0xdb);
const QColor kHitbox(0xe0, 0x7a, 0x00);

QColor zoneColour(const std::string& id) {
  static const std::map<std::string, QColor> colours = {
      {"head", QColor(0x7b, 0x4f, 0xd6)},       {"back", QColor(0x2a, 0x9d, 0xb8)},
      {"body", QColor(0xc8, 0x50, 0x3a)},       {"tail", QColor(0xd4, 0xa0, 0x17)},
      {"legs", QColor(0x3a, 0x8f, 0x3a)},       {"flank_left", QColor(0xd0, 0x5a, 0x9a)},
      {"flank_right", QColor(0x4a, 0x6a, 0xd0)}};
  auto it = colours.find(id);
  return it == colours.end() ? kMuted : it->second;
}

QFont font(int px, bool bold = false) {
  QFont f;
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

void checker(QPainter& p, const QRectF& r, int square = 8) {
  p.save();
  p.setClipRect(r);
  p.fillRect(r, QColor(0xf7, 0xf5, 0xf0));
  for (int y = 0; y * square < r.height(); ++y) {
    for (int x = 0; x * square < r.width(); ++x) {
      if ((x + y) % 2) p.fillRect(QRectF(r.left() + x * square, r.top() + y * square, square, square), QColor(0xe8, 0xe4, 0xdc));
    }
  }
  p.restore();
}

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The rows: every known state in its usual order, then any other the package defines.
std::vector<std::string> rowStates(const PetManifest& m) {
  std::vector<std::string> names(kPetStateNames.begin(), kPetStateNames.end());
  for (const auto& [name, a] : m.states) {
    if (!isOneOf(kPetStateNames, name)) names.push_back(name);
  }
  return names;
}

int rowHeight(size_t cells) {
  const int lines = std::max<int>(1, static_cast<int>((cells + kCellsPerLine - 1) / kCellsPerLine));
  return std::max(84, lines * (kCell + kCaption + kCellGap) + 14);
}

// A loaded frame drawn so that the whole frame of `frame` size fills `target`.
void drawFrame(QPainter& p, const ui::LoadedFrame& f, double loadedScale, const QRectF& target, const PetFrame& frame) {
  if (f.image.isNull()) return;
  const double k = target.width() / (frame.width * loadedScale);
  const QRectF to(target.left() + f.offset.x() * k, target.top() + f.offset.y() * k, f.image.width() * k,
                  f.image.height() * k);
  // Qt scales the loader's compact pixel format without its alpha: widen it first.
  if (std::abs(k - 1) < 1e-9) p.drawImage(to, f.image);
  else p.drawImage(to, f.image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

}  // namespace

Expected<ContactSheet> renderContactSheet(const PreviewSource& src) {
  const PetManifest& m = src.manifest;
  const PetDisplay& d = m.display;
  const double fw = m.frame.width, fh = m.frame.height;
  const double cellScale = kCell / std::max(fw, fh);
  auto cells = loadPetFrames(src, m.states, cellScale);
  if (!cells) return fail(cells.error());
  const std::string idleFrame = m.states.at("idle").frames.front();
  const double bigScale = kBig / std::max(fw, fh);
  auto big = loadPetFrames(src, {{"idle", PetAnimation{{idleFrame}, 1, true, {}, {}, {}, {}}}}, bigScale);
  if (!big) return fail(big.error());
  const ui::LoadedFrame& idle = big->frames.at(idleFrame);

  const std::vector<std::string> states = rowStates(m);
  const int width = kMargin * 2 + kLabelWidth + kCellsPerLine * (kCell + kCellGap);
  const int overviewTop = 96;
  const int overviewHeight = static_cast<int>(std::ceil(fh * bigScale)) + 150;
  int height = overviewTop + overviewHeight + 44;
  for (const auto& s : states) {
    const auto& shown = m.states.at(ui::resolveState(m, s));
    height += rowHeight(shown.frames.size());
  }
  height += kMargin;

  ContactSheet sheet;
  sheet.image = QImage(width, height, QImage::Format_ARGB32);
  sheet.image.fill(kPaper);
  QPainter p(&sheet.image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::TextAntialiasing);

  // Heading.
  const int defined = static_cast<int>(m.states.size());
  p.setPen(kInk);
  p.setFont(font(26, true));
  p.drawText(QPointF(kMargin, kMargin + 22), qs(m.name) + QString("  (%1)").arg(qs(m.id)));
  p.setFont(font(14));
  p.setPen(kMuted);
  const std::string summary = std::to_string(defined) + " of " + std::to_string(kPetStateNames.size()) +
                              " states  ·  frame " + std::to_string(m.frame.width) + "×" + std::to_string(m.frame.height) +
                              "  ·  atlas " + std::to_string(src.atlasWidth) + "×" + std::to_string(src.atlasHeight) +
                              "  ·  by " + m.author + ", " + m.license +
                              (src.shipped ? "  ·  the shipped pet" : "");
  p.drawText(QPointF(kMargin, kMargin + 48), qs(summary));

  // Geometry over the first idle frame.
  const QRectF frameBox(kMargin, overviewTop + 26, fw * bigScale, fh * bigScale);
  p.setPen(kInk);
  p.setFont(font(15, true));
  p.drawText(QPointF(kMargin, overviewTop + 16), QString("Geometry: %1").arg(qs(idleFrame)));
  checker(p, frameBox, 10);
  drawFrame(p, idle, bigScale, frameBox, m.frame);
  auto toBox = [&](double x, double y) { return QPointF(frameBox.left() + x * bigScale, frameBox.top() + y * bigScale); };
  auto boxRect = [&](const PetRect& r) { return QRectF(toBox(r.x, r.y), toBox(r.x + r.width, r.y + r.height)); };
  p.setBrush(Qt::NoBrush);
  if (d.interactionZones) {
    std::map<std::string, bool> seen;
    for (const auto& z : *d.interactionZones) {
      const bool used = !seen[z.id];  // the pet window uses only the first zone of each id
      seen[z.id] = true;
      QColor c = zoneColour(z.id);
      p.setPen(QPen(c, 1.5, used ? Qt::SolidLine : Qt::DotLine));
      c.setAlpha(used ? 40 : 0);
      p.setBrush(c);
      const QRectF r = boxRect({z.x, z.y, z.width, z.height});
      if (z.shape == "ellipse") p.drawEllipse(r);
      else p.drawRect(r);
      p.setFont(font(11, true));
      p.setPen(zoneColour(z.id).darker(130));
      p.drawText(r, Qt::AlignCenter, qs(z.id));
    }
    p.setBrush(Qt::NoBrush);
  }
  p.setPen(QPen(kContent, 1.5, Qt::DashLine));
  p.drawRect(boxRect(d.contentBox));
  p.setPen(QPen(kHitbox, 2));
  p.drawRect(boxRect(d.hitbox));
  const QPointF anchor = toBox(d.anchor.x, d.anchor.y);
  p.setPen(QPen(kGround, 2));
  p.drawLine(QPointF(frameBox.left() - 8, anchor.y()), QPointF(frameBox.right() + 8, anchor.y()));
  p.setPen(QPen(kAnchor, 2));
  p.drawLine(anchor + QPointF(-7, -7), anchor + QPointF(7, 7));
  p.drawLine(anchor + QPointF(-7, 7), anchor + QPointF(7, -7));
  p.drawEllipse(anchor, 4, 4);
  p.setPen(QPen(kRule, 1));
  p.drawRect(frameBox);

  // Legend under the frame.
  struct Key {
    QColor colour;
    Qt::PenStyle style;
    QString text;
  };
  const Key keys[] = {
      {kGround, Qt::SolidLine, "ground line (anchor y " + qs(number(d.anchor.y)) + ")"},
      {kAnchor, Qt::SolidLine, "anchor (" + qs(number(d.anchor.x)) + ", " + qs(number(d.anchor.y)) + "); frame centred"},
      {kContent, Qt::DashLine, "content box: the visible height refers to it"},
      {kHitbox, Qt::SolidLine, "hitbox: hover cursor, walking extent"},
  };
  double ly = frameBox.bottom() + 22;
  p.setFont(font(12));
  for (const Key& k : keys) {
    p.setPen(QPen(k.colour, 2.5, k.style));
    p.drawLine(QPointF(kMargin, ly - 4), QPointF(kMargin + 22, ly - 4));
    p.setPen(kInk);
    p.drawText(QPointF(kMargin + 30, ly), k.text);
    ly += 18;
  }

  // What a press hits: inside a zone anywhere (the zone that wins where they overlap), elsewhere
  // only where the frame's pixels are more than faintly visible.
  const double hitLeft = kMargin + std::max(fw * bigScale, 330.0) + 36;
  const double hitScale = kHitMap / std::max(fw, fh);
  const QRectF hitBox(hitLeft, overviewTop + 26, fw * hitScale, fh * hitScale);
  p.setPen(kInk);
  p.setFont(font(15, true));
  p.drawText(QPointF(hitLeft, overviewTop + 16), "What a press hits");
  checker(p, hitBox, 6);
  QImage hits(static_cast<int>(std::ceil(hitBox.width())), static_cast<int>(std::ceil(hitBox.height())), QImage::Format_ARGB32);
  hits.fill(Qt::transparent);
  std::map<std::string, int> zonePixels;
  for (int y = 0; y < hits.height(); ++y) {
    for (int x = 0; x < hits.width(); ++x) {
      const double fx = std::floor((x + 0.5) / hitScale), fy = std::floor((y + 0.5) / hitScale);
      if (auto zone = ui::scene::zoneAt(d.interactionZones, {fx, fy})) {
        hits.setPixel(x, y, zoneColour(*zone).rgb());
        ++zonePixels[*zone];
      } else if (idle.opaqueAt(static_cast<int>(fx), static_cast<int>(fy))) {
        hits.setPixel(x, y, qRgb(0x8a, 0x85, 0x7c));
      }
    }
  }
  p.drawImage(hitBox.topLeft(), hits);
  p.setPen(QPen(kRule, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(hitBox);
  double ky = hitBox.bottom() + 22;
  p.setFont(font(12));
  auto swatch = [&](const QColor& c, const QString& text) {
    p.fillRect(QRectF(hitLeft, ky - 11, 14, 12), c);
    p.setPen(kInk);
    p.drawText(QPointF(hitLeft + 22, ky), text);
    ky += 18;
  };
  for (const char* id : ui::scene::zonePriorityOrder) {
    if (zonePixels.count(id)) swatch(zoneColour(id), qs(id));
  }
  swatch(QColor(0x8a, 0x85, 0x7c), "no zone: visible pixels only");
  if (!d.interactionZones || d.interactionZones->empty()) {
    p.setPen(kMuted);
    p.drawText(QPointF(hitLeft, ky), "no interaction zones: taps react as body-less");
    ky += 18;
  }

  // The pet at each size, in its window as the program places it.
  double px = hitLeft + kHitMap + 44;
  p.setPen(kInk);
  p.setFont(font(15, true));
  p.drawText(QPointF(px, overviewTop + 16), "In its window (S, M, L)");
  for (const char* preset : {"S", "M", "L"}) {
    const double edge = ui::scene::canvasSizeForPreset(preset);
    const auto entry = d.sizePresets.find(preset);
    const double h = entry != d.sizePresets.end() ? entry->second : d.defaultVisibleHeight;
    const double s = h / d.contentBox.height;
    const double g = edge - 8;
    const QRectF canvas(px, overviewTop + 26 + (208 - edge), edge, edge);
    checker(p, canvas, 8);
    p.save();
    p.setClipRect(canvas);
    p.translate(canvas.topLeft());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 46));
    p.drawEllipse(QPointF(edge / 2, g - 0.22 * h), 0.74 * h / 2, 0.12 * h / 2);
    const double spriteY = g - (d.anchor.y - fh / 2) * s;
    const QRectF sprite(edge / 2 - fw * s / 2, spriteY - fh * s / 2, fw * s, fh * s);
    drawFrame(p, idle, bigScale, sprite, m.frame);
    p.restore();
    p.setPen(QPen(kRule, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(canvas);
    // Visible pixels beyond the window's edge are cut off on screen.
    bool cut = false;
    if (!idle.image.isNull()) {
      const double k = s / bigScale;
      const QRectF visible(sprite.left() + idle.offset.x() * k, sprite.top() + idle.offset.y() * k, idle.image.width() * k,
                           idle.image.height() * k);
      cut = visible.left() < -0.5 || visible.top() < -0.5 || visible.right() > edge + 0.5 || visible.bottom() > edge + 0.5;
    }
    p.setFont(font(12, true));
    p.setPen(kInk);
    p.drawText(QPointF(px, canvas.bottom() + 18), QString("%1").arg(preset));
    p.setFont(font(12));
    p.setPen(kMuted);
    p.drawText(QPointF(px + 17, canvas.bottom() + 18), QString("window %1, pet %2").arg(edge).arg(qs(number(h))));
    if (cut) {
      p.setPen(kWarning);
      p.drawText(QPointF(px, canvas.bottom() + 34), "cut off by the window");
    }
    px += edge + 18;
  }

  // The states.
  int y = overviewTop + overviewHeight;
  p.setPen(kInk);
  p.setFont(font(18, true));
  p.drawText(QPointF(kMargin, y + 22), "States");
  p.setFont(font(12));
  p.setPen(kMuted);
  p.drawText(QPointF(kMargin + 80, y + 22), "each frame over its ground line, as cut for the pet window; greyed rows are "
                                            "states the package lacks, showing what plays instead");
  y += 36;
  for (size_t i = 0; i < states.size(); ++i) {
    const std::string& state = states[i];
    const std::string plays = ui::resolveState(m, state);
    const bool own = plays == state;
    const PetAnimation& a = m.states.at(plays);
    const int h = rowHeight(a.frames.size());
    if (i % 2 == 0) p.fillRect(QRectF(kMargin - 10, y, width - 2 * kMargin + 20, h), kStripe);
    SheetRow row{state, plays, y, h, static_cast<int>(a.frames.size()), {}};

    p.setPen(own ? kInk : kMuted);
    p.setFont(font(16, true));
    p.drawText(QPointF(kMargin, y + 26), qs(state));
    p.setFont(font(12));
    if (own) {
      p.setPen(kMuted);
      const std::string line = std::to_string(a.frames.size()) + (a.frames.size() == 1 ? " frame" : " frames") + " · " +
                               number(a.fps) + " fps · " + (a.loop ? "loop" : "once");
      p.drawText(QPointF(kMargin, y + 46), qs(line));
      const double length = static_cast<double>(a.frames.size()) / a.fps * 1000.0;
      std::string timing = number(std::round(length)) + " ms";
      if (a.holdMs) timing += " + hold " + std::to_string(*a.holdMs) + " ms";
      p.drawText(QPointF(kMargin, y + 64), qs(timing));
    } else {
      p.setPen(kFallback);
      p.drawText(QPointF(kMargin, y + 46), "not in this package");
      p.setFont(font(12, true));
      p.drawText(QPointF(kMargin, y + 64), qs("→ plays " + plays));
    }

    for (size_t f = 0; f < a.frames.size(); ++f) {
      const int col = static_cast<int>(f % kCellsPerLine), line = static_cast<int>(f / kCellsPerLine);
      const QRectF cell(kMargin + kLabelWidth + col * (kCell + kCellGap), y + 10 + line * (kCell + kCaption + kCellGap),
                        kCell, kCell);
      if (f == 0) row.firstCell = cell.center().toPoint();
      checker(p, cell, 8);
      const double cw = fw * cellScale, ch = fh * cellScale;
      const QRectF target(cell.left() + (kCell - cw) / 2, cell.top() + (kCell - ch) / 2, cw, ch);
      p.save();
      p.setClipRect(cell);
      if (!own) p.setOpacity(0.4);
      drawFrame(p, cells->frames.at(a.frames[f]), cellScale, target, m.frame);
      p.setOpacity(own ? 0.55 : 0.25);
      p.setPen(QPen(kGround, 1));
      const double gy = target.top() + d.anchor.y * cellScale;
      p.drawLine(QPointF(cell.left(), gy), QPointF(cell.right(), gy));
      p.restore();
      p.setPen(QPen(kRule, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRect(cell);
      p.setFont(font(10));
      p.setPen(kMuted);
      const QFontMetrics metrics(p.font());
      p.drawText(QRectF(cell.left(), cell.bottom() + 2, kCell, kCaption - 2), Qt::AlignHCenter | Qt::AlignTop,
                 metrics.elidedText(qs(a.frames[f]), Qt::ElideMiddle, kCell));
    }
    sheet.rows.push_back(row);
    y += h;
  }
  return sheet;
}

}  // namespace tibbly::tools
