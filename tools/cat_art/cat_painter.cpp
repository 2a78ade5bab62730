#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <vector>

#include "tools/cat_art/cat_pose.h"
#include "ui/pet/cat_palette.h"

namespace tibbly::art {

namespace {

using ui::palette::kFur;
using ui::palette::kIris;
using ui::palette::kNose;
using ui::palette::kOutline;
using ui::palette::kPupil;
const QColor& kInnerEarColour = ui::palette::kInnerEar;
const QColor& kWhisker = ui::palette::kWhiskers;
// Colours the drawn atlas adds to the shared palette.
const QColor kFarFur(0xE6, 0xDD, 0xCA);
const QColor kMouth(0xB8, 0x5C, 0x6A);
const QColor kTongue(0xF2, 0x8C, 0x9A);
const QColor kHeart(0xF0, 0x7E, 0x98);
constexpr double kLine = 6;
constexpr double kPi = 3.14159265358979323846;

QPen outlinePen(double w = kLine, const QColor& c = kOutline) {
  QPen p(c, w);
  p.setCapStyle(Qt::RoundCap);
  p.setJoinStyle(Qt::RoundJoin);
  return p;
}

void fillOutline(QPainter& g, const QPainterPath& path, const QColor& fill, double w = kLine) {
  g.setPen(outlinePen(w));
  g.setBrush(fill);
  g.drawPath(path);
}

// A thick stroke with an outline: the outline drawn wider first, the fill on top.
void stroke(QPainter& g, const QPainterPath& path, double width, const QColor& fill) {
  g.setBrush(Qt::NoBrush);
  g.setPen(outlinePen(width + 2 * kLine));
  g.drawPath(path);
  g.setPen(outlinePen(width, fill));
  g.drawPath(path);
}

void paintLeg(QPainter& g, const Leg& leg, double width, const QColor& fur) {
  if (!leg.visible) return;
  // The last stretch of the leg heads for the paw from here.
  const QPointF from = leg.kneeBent ? leg.knee : leg.hip;
  const QPointF span = leg.foot - from;
  const QPointF control = (from + leg.foot) / 2 + QPointF(-span.y(), span.x()) * leg.bend;
  const QPointF approach = leg.bend != 0 ? control : from;
  // The stroke stops short of the paw's centre, so its round end stays inside the paw.
  const QPointF toHip = approach - leg.foot;
  const double length = std::hypot(toHip.x(), toHip.y());
  const QPointF end = length > 1 ? leg.foot + toHip * (std::min(16.0, length) / length) : leg.foot;
  QPainterPath path(leg.hip);
  if (leg.kneeBent) path.lineTo(leg.knee);
  if (leg.bend != 0) {
    path.quadTo(control, end);
  } else {
    path.lineTo(end);
  }
  stroke(g, path, width, fur);
  // The paw: a soft oval, a little wider than the leg, with two toe lines.
  g.save();
  if (leg.pawAngle != 0) {
    g.translate(leg.foot);
    g.rotate(leg.pawAngle);
    g.translate(-leg.foot);
  }
  QPainterPath paw;
  paw.addEllipse(leg.foot + QPointF(-4, 2), width * 0.72, width * 0.42);
  fillOutline(g, paw, fur, kLine * 0.8);
  g.setPen(outlinePen(2.5));
  for (double dx : {-9.0, 5.0}) g.drawLine(leg.foot + QPointF(dx, 8), leg.foot + QPointF(dx, 16));
  g.restore();
}

// A bristling tail: the fur stands out in tufts along both sides, the tip a round brush.
void paintPuffedTail(QPainter& g, const Pose& p, const QPainterPath& spine) {
  const double w = p.tailW * 2.3;
  constexpr int kSteps = 16;
  std::vector<QPointF> left, right;
  for (int i = 0; i <= kSteps; ++i) {
    const double t = i / double(kSteps);
    const QPointF a = spine.pointAtPercent(t);
    // Qt's angles turn counter-clockwise on screen; n is the unit normal to the spine.
    const double angle = spine.angleAtPercent(t) * kPi / 180;
    const QPointF n(-std::sin(angle), -std::cos(angle));
    // Thin where it leaves the rump, full along the middle; every other point a tuft.
    const double half = w / 2 * std::min(1.0, 0.55 + t * 1.6) + (i % 2 ? 16 : 0);
    left.push_back(a + n * half);
    right.push_back(a - n * half);
  }
  // Up one side, back down the other, with a round brush over the tip.
  QPainterPath shape(right.front());
  for (const QPointF& q : left) shape.lineTo(q);
  for (auto it = right.rbegin(); it != right.rend(); ++it) shape.lineTo(*it);
  shape.closeSubpath();
  const QPointF tip = spine.pointAtPercent(1);
  QPainterPath cap;
  cap.addEllipse(tip, w / 2 + 6, w / 2 + 6);
  fillOutline(g, shape.united(cap), kFur);
  // A few strokes of bristling fur inside, along the middle.
  g.setPen(outlinePen(3, QColor(0xD9, 0xCF, 0xBA)));
  for (int i = 6; i < kSteps; i += 4) {
    const QPointF a = spine.pointAtPercent(i / double(kSteps));
    const QPointF b = spine.pointAtPercent((i + 2) / double(kSteps));
    g.drawLine(a, a + (b - a) * 0.6);
  }
  if (p.tailFlick != 0) {
    // Motion marks trailing the tip, on the side it swings away from.
    const double side = p.tailFlick > 0 ? -1 : 1;
    g.setBrush(Qt::NoBrush);
    g.setPen(outlinePen(5, QColor(0x8A, 0x90, 0xA0)));
    for (int k = 0; k < 2; ++k) {
      const double dx = side * (w / 2 + 22 + k * 20), r = 34 + k * 16;
      QPainterPath arc(tip + QPointF(dx, -r));
      arc.quadTo(tip + QPointF(dx + side * 14, 0), tip + QPointF(dx, r));
      g.drawPath(arc);
    }
  }
}

void paintTail(QPainter& g, const Pose& p) {
  QPainterPath path(p.tail0);
  path.cubicTo(p.tail1, p.tail2, p.tail3);
  if (p.tailPuffed) {
    paintPuffedTail(g, p, path);
    return;
  }
  stroke(g, path, p.tailW, kFur);
}

// An ear on the head's top, in head-local units (head radius 96); side -1 left, +1 right.
// The inner ear is the same shape, narrower and shorter.
struct EarShape {
  double halfBase, baseY, tipY, tipDrop, bulge;
};
constexpr EarShape kOuterEar{34, -62, -132, 30, 8};
constexpr EarShape kInnerEar{20, -66, -116, 26, 0};

QPainterPath earPath(double side, double back, const EarShape& e) {
  QTransform t;
  t.rotate(side * (18 + 55 * back));
  const QPointF shift(side * 44, 0);
  const QPointF base1 = t.map(QPointF(-e.halfBase, e.baseY)) + shift;
  const QPointF base2 = t.map(QPointF(e.halfBase, e.baseY)) + shift;
  const QPointF tip = t.map(QPointF(side * 4, e.tipY + e.tipDrop * back)) + shift;
  QPainterPath ear;
  ear.moveTo(base1);
  ear.quadTo((base1 + tip) / 2 + t.map(QPointF(-e.bulge, 0)), tip);
  ear.quadTo((base2 + tip) / 2 + t.map(QPointF(e.bulge, 0)), base2);
  ear.closeSubpath();
  return ear;
}

void paintEye(QPainter& g, QPointF c, Eyes eyes, QPointF look) {
  switch (eyes) {
    case Eyes::Closed: {
      QPainterPath arc(c + QPointF(-16, -2));
      arc.quadTo(c + QPointF(0, 12), c + QPointF(16, -2));
      g.setBrush(Qt::NoBrush);
      g.setPen(outlinePen(5));
      g.drawPath(arc);
      return;
    }
    case Eyes::Happy: {
      QPainterPath arc(c + QPointF(-16, 6));
      arc.quadTo(c + QPointF(0, -14), c + QPointF(16, 6));
      g.setBrush(Qt::NoBrush);
      g.setPen(outlinePen(5));
      g.drawPath(arc);
      return;
    }
    case Eyes::Cross:
      g.setPen(outlinePen(5));
      g.drawLine(c + QPointF(-12, -12), c + QPointF(12, 12));
      g.drawLine(c + QPointF(12, -12), c + QPointF(-12, 12));
      return;
    default: break;
  }
  const bool wide = eyes == Eyes::Wide;
  const double w = wide ? 38 : 32, h = eyes == Eyes::Squint ? 16 : wide ? 46 : 40;
  const QPointF pupilAt = c + QPointF(look.x() * 6, look.y() * (eyes == Eyes::Squint ? 1 : 6));
  g.save();
  QPainterPath eye;
  eye.addEllipse(c, w / 2, h / 2);
  g.setClipPath(eye);
  g.setPen(Qt::NoPen);
  g.setBrush(kIris);
  g.drawEllipse(c, w / 2, h / 2);
  g.setBrush(kIris.darker(125));
  g.drawEllipse(c + QPointF(0, h * 0.3), w / 2, h / 3);  // a darker lower iris, for depth
  g.setBrush(kPupil);
  g.drawEllipse(pupilAt, wide ? 7 : 9, wide ? 11 : h * 0.36);
  g.setBrush(Qt::white);
  g.drawEllipse(pupilAt + QPointF(-5, -8), 6.5, 6.5);
  g.drawEllipse(pupilAt + QPointF(6, 7), 3, 3);
  if (eyes == Eyes::Half) {
    g.setBrush(kFur);
    g.drawRect(QRectF(c.x() - w, c.y() - h, 2 * w, h));
  }
  g.restore();
  g.setBrush(Qt::NoBrush);
  g.setPen(outlinePen(4.5));
  g.drawEllipse(c, w / 2, h / 2);
  if (eyes == Eyes::Half) {
    g.setPen(outlinePen(5));
    g.drawLine(c + QPointF(-w / 2 - 2, 0), c + QPointF(w / 2 + 2, 0));
  }
}

void paintFace(QPainter& g, const Pose& p) {
  const double r = p.headR / 96.0;
  g.save();
  g.translate(p.head);
  g.rotate(p.headTilt);
  g.scale(r, r);
  // Ears behind the head.
  for (double side : {-1.0, 1.0}) {
    fillOutline(g, earPath(side, p.earsBack, kOuterEar), kFur);
    g.setPen(Qt::NoPen);
    g.setBrush(kInnerEarColour);
    g.drawPath(earPath(side, p.earsBack, kInnerEar));
  }
  // The head: a round face with soft cheeks.
  QPainterPath head;
  head.addEllipse(QPointF(0, 0), 100, 90);
  QPainterPath cheeks;
  cheeks.addEllipse(QPointF(-62, 38), 44, 36);
  cheeks.addEllipse(QPointF(62, 38), 44, 36);
  fillOutline(g, head.united(cheeks), kFur);
  // A faint forehead stripe pattern keeps the pale cat readable on white.
  g.setPen(outlinePen(4, QColor(0xD9, 0xCF, 0xBA)));
  for (double dx : {-14.0, 0.0, 14.0}) g.drawLine(QPointF(dx - 12, -80), QPointF(dx - 12, -62 + std::abs(dx) * 0.6));

  const QPointF leftEye(-46, 6), rightEye(24, 6);  // the face turns a little to the left
  if (p.blush) {
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0xF7, 0x9F, 0xA8, 110));
    g.drawEllipse(QPointF(-78, 40), 16, 9);
    g.drawEllipse(QPointF(54, 40), 16, 9);
  }
  paintEye(g, leftEye, p.eyes, p.look);
  paintEye(g, rightEye, p.eyes, p.look);

  // Nose and mouth.
  const QPointF nose(-12, 34);
  QPainterPath n;
  n.moveTo(nose + QPointF(-9, -5));
  n.quadTo(nose + QPointF(0, -8), nose + QPointF(9, -5));
  n.quadTo(nose + QPointF(2, 6), nose);
  n.quadTo(nose + QPointF(-2, 6), nose + QPointF(-9, -5));
  g.setPen(outlinePen(2.5));
  g.setBrush(kNose);
  g.drawPath(n);
  g.setBrush(Qt::NoBrush);
  g.setPen(outlinePen(3.5));
  switch (p.mouth) {
    case Mouth::Small: {
      QPainterPath m(nose + QPointF(0, 3));
      m.quadTo(nose + QPointF(-2, 13), nose + QPointF(-12, 12));
      m.moveTo(nose + QPointF(0, 3));
      m.quadTo(nose + QPointF(2, 13), nose + QPointF(12, 12));
      g.drawPath(m);
      break;
    }
    case Mouth::Frown: {
      QPainterPath m(nose + QPointF(-12, 18));
      m.quadTo(nose + QPointF(0, 8), nose + QPointF(12, 18));
      g.drawPath(m);
      break;
    }
    case Mouth::Open:
    case Mouth::Tongue:
    case Mouth::Chew: {
      const double h = p.mouth == Mouth::Chew ? 8 : 14;
      QPainterPath m;
      m.addEllipse(nose + QPointF(0, 12 + h / 2), 11, h);
      g.setBrush(kMouth);
      g.drawPath(m);
      if (p.mouth == Mouth::Tongue) {
        g.setBrush(kTongue);
        g.drawEllipse(nose + QPointF(-2, 24 + h / 2), 8, 9);
      }
      break;
    }
  }
  // Whiskers.
  g.setPen(outlinePen(2, kWhisker));
  for (double k : {-1.0, 0.0, 1.0}) {
    g.drawLine(QPointF(-70, 30 + k * 9), QPointF(-124, 22 + k * 16));
    g.drawLine(QPointF(46, 30 + k * 9), QPointF(104, 22 + k * 16));
  }
  g.restore();
}

void paintHeart(QPainter& g, QPointF c, double s) {
  QPainterPath h;
  h.moveTo(c + QPointF(0, s * 0.35));
  h.cubicTo(c + QPointF(-s * 1.1, -s * 0.4), c + QPointF(-s * 0.4, -s * 1.1), c + QPointF(0, -s * 0.45));
  h.cubicTo(c + QPointF(s * 0.4, -s * 1.1), c + QPointF(s * 1.1, -s * 0.4), c + QPointF(0, s * 0.35));
  fillOutline(g, h, kHeart, 3.5);
}

void paintSparkle(QPainter& g, QPointF c, double s) {
  QPainterPath star;
  star.moveTo(c + QPointF(0, -s));
  star.quadTo(c, c + QPointF(s, 0));
  star.quadTo(c, c + QPointF(0, s));
  star.quadTo(c, c + QPointF(-s, 0));
  star.quadTo(c, c + QPointF(0, -s));
  g.setPen(outlinePen(2.5, QColor(0xE0, 0xB0, 0x40)));
  g.setBrush(QColor(0xFF, 0xE0, 0x80));
  g.drawPath(star);
}

void paintBowl(QPainter& g, double fill) {
  const QPointF c(112, 462);
  if (fill > 0) {
    g.setPen(outlinePen(2.5, QColor(0x7A, 0x4E, 0x2E)));
    g.setBrush(QColor(0xB5, 0x7A, 0x4A));
    const int pieces = static_cast<int>(std::round(7 * fill));
    for (int i = 0; i < pieces; ++i) g.drawEllipse(c + QPointF(-42 + i * 14, -8 - (i % 2) * 7 - fill * 6), 9, 7);
  }
  QPainterPath bowl;
  bowl.moveTo(c + QPointF(-64, -6));
  bowl.lineTo(c + QPointF(64, -6));
  bowl.quadTo(c + QPointF(58, 34), c + QPointF(0, 34));
  bowl.quadTo(c + QPointF(-58, 34), c + QPointF(-64, -6));
  fillOutline(g, bowl, QColor(0x8F, 0xC1, 0xD9));
  g.setPen(outlinePen(4, QColor(0xFF, 0xFF, 0xFF, 160)));
  g.drawLine(c + QPointF(-40, 10), c + QPointF(-10, 10));
}

void paintZ(QPainter& g, QPointF at, double s) {
  QPainterPath z(at);
  z.lineTo(at + QPointF(s, 0));
  z.lineTo(at + QPointF(0, s));
  z.lineTo(at + QPointF(s, s));
  g.setBrush(Qt::NoBrush);
  g.setPen(outlinePen(s / 6 + 2, QColor(0x6B, 0x8F, 0xB8)));
  g.drawPath(z);
}

}  // namespace

void paintCat(QPainter& g, const Pose& p) {
  g.save();
  g.setRenderHint(QPainter::Antialiasing);

  // No ground shadow here: the pet window draws its own under the frame.

  // Poses put the paws' centres on y = 478; the paws' soles then rest on the anchor row 496.
  g.translate(256, 496);
  g.scale(p.squashX, p.squashY);
  g.translate(-256, -496 - p.lift - 5);
  if (p.rotate != 0) {
    g.translate(280, 400);
    g.rotate(p.rotate);
    g.translate(-280, -400);
  }

  paintLeg(g, p.frontFar, p.legW, kFarFur);
  paintLeg(g, p.backFar, p.legW, kFarFur);
  paintTail(g, p);
  QPainterPath body;
  body.addEllipse(QPointF(0, 0), p.bodyW / 2, p.bodyH / 2);
  g.save();
  g.translate(p.body);
  g.rotate(p.bodyAngle);
  fillOutline(g, body, kFur);
  // A soft darker patch on the back.
  g.setPen(Qt::NoPen);
  g.setBrush(QColor(0xE9, 0xDF, 0xC9));
  g.drawEllipse(QPointF(p.bodyW * 0.12, -p.bodyH * 0.22), p.bodyW * 0.26, p.bodyH * 0.16);
  g.restore();
  paintLeg(g, p.backNear, p.legW, kFur);
  paintLeg(g, p.frontNear, p.legW, kFur);
  paintFace(g, p);

  if (p.bowl) paintBowl(g, p.bowlFill);
  for (int i = 0; i < p.hearts; ++i) {
    paintHeart(g, p.head + QPointF(-40 + i * 70, -150 - p.heartRise * 40 - i * 14), 22 - i * 4);
  }
  if (p.sparkle) {
    paintSparkle(g, p.head + QPointF(-120, -80), 14);
    paintSparkle(g, p.head + QPointF(110, -110), 10);
  }
  for (int i = 0; i < p.zzz; ++i) paintZ(g, p.head + QPointF(120 + i * 34, -110 - i * 40), 22 + i * 8);
  for (int i = 0; i < p.speedLines; ++i) {
    g.setPen(outlinePen(5, QColor(0xA0, 0xA8, 0xB8, 170)));
    const double y = 330 + i * 50;
    g.drawLine(QPointF(430 + (i % 2) * 20, y), QPointF(500, y));
  }
  g.restore();
}

}  // namespace tibbly::art
