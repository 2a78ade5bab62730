#include "tools/placeholder_art.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace tibbly::tools {

QColor placeholderColour(int stateIndex) {
  // Neighbouring states get clearly different hues.
  return QColor::fromHsv((stateIndex * 137) % 360, 90, 235);
}

namespace {

// The largest pixel size (up to `most`) at which `text` fits `width`; 0 when not even 6 pixels do.
int fittingSize(const QString& text, double width, int most, bool bold) {
  for (int px = most; px >= 6; --px) {
    QFont f;
    f.setPixelSize(px);
    f.setBold(bold);
    if (QFontMetricsF(f).horizontalAdvance(text) <= width) return px;
  }
  return 0;
}

}  // namespace

void drawPlaceholderFrame(QImage& target, QPoint at, QSize size, const PetRect& body, const PlaceholderFrame& f) {
  QPainter p(&target);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setClipRect(QRect(at, size));
  p.translate(at);
  const QColor fill = placeholderColour(f.stateIndex);
  const QColor ink = fill.darker(260);
  const QRectF card(body.x, body.y, body.width, body.height);
  const double unit = std::max(1.0, std::min(card.width(), card.height()) / 24.0);
  p.setPen(QPen(ink, unit * 0.6));
  p.setBrush(fill);
  p.drawRoundedRect(card.adjusted(unit * 0.3, unit * 0.3, -unit * 0.3, -unit * 0.3), unit * 2, unit * 2);

  // Frames face left, as the pet's art must: the arrow shows which way.
  const double a = unit * 2.2;
  QPainterPath arrow;
  arrow.moveTo(card.left() + unit * 1.5, card.top() + unit * 1.5 + a / 2);
  arrow.lineTo(card.left() + unit * 1.5 + a, card.top() + unit * 1.5);
  arrow.lineTo(card.left() + unit * 1.5 + a, card.top() + unit * 1.5 + a);
  arrow.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawPath(arrow);

  // The marker runs along the card's foot from the first frame to the last.
  const double trackLeft = card.left() + unit * 3, trackRight = card.right() - unit * 3;
  const double trackY = card.bottom() - unit * 3;
  p.setPen(QPen(fill.darker(140), unit * 0.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(trackLeft, trackY), QPointF(trackRight, trackY));
  const double t = f.frames > 1 ? static_cast<double>(f.frame) / (f.frames - 1) : 0.5;
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawEllipse(QPointF(trackLeft + t * (trackRight - trackLeft), trackY), unit * 1.2, unit * 1.2);

  const double textWidth = card.width() - unit * 4;
  const QString name = QString::fromStdString(f.state);
  const QString number = QString("%1 / %2").arg(f.frame + 1).arg(f.frames);
  const int nameSize = fittingSize(name, textWidth, static_cast<int>(card.height() / 6), true);
  const int numberSize = fittingSize(number, textWidth, static_cast<int>(card.height() / 4), true);
  p.setPen(ink);
  if (nameSize) {
    QFont font;
    font.setPixelSize(nameSize);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(card.left(), card.top() + card.height() * 0.22, card.width(), nameSize * 1.4), Qt::AlignCenter, name);
  }
  if (numberSize) {
    QFont font;
    font.setPixelSize(numberSize);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(card.left(), card.top() + card.height() * 0.45, card.width(), numberSize * 1.4), Qt::AlignCenter,
               number);
  }
}

}  // namespace tibbly::tools
