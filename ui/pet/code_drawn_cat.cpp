#include "ui/pet/code_drawn_cat.h"

#include "ui/pet/cat_palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <vector>

namespace tibbly::ui {

namespace {

using namespace palette;

bool blinkClosed(double t) { return std::fmod(t, 3500.0) < 120.0; }

// Maps design units (origin at the ground point, y up) onto the canvas.
struct Mapper {
  const CodeDrawnCatPose& pose;
  QPointF operator()(double x, double y) const {
    return {pose.anchorX + pose.walkDir * x * pose.scale, pose.anchorY - y * pose.scale};
  }
  double len(double units) const { return units * pose.scale; }
};

// n + 1 points of a cubic Bézier at parameters i / n.
std::vector<QPointF> bezier(QPointF p0, QPointF p1, QPointF p2, QPointF p3, int n) {
  std::vector<QPointF> pts;
  pts.reserve(static_cast<size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    pts.push_back(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
  }
  return pts;
}

QPolygonF polyline(const std::vector<QPointF>& pts) { return QPolygonF(QList<QPointF>(pts.begin(), pts.end())); }

QPen pen(const QColor& c, double width, double opacity = 1.0) {
  QColor col = c;
  col.setAlphaF(static_cast<float>(opacity));
  QPen p(col, width);
  p.setCapStyle(Qt::RoundCap);
  p.setJoinStyle(Qt::RoundJoin);
  return p;
}

void ellipse(QPainter& g, QPointF centre, double w, double h, const QColor& fill, const QPen* outline) {
  g.setBrush(fill);
  g.setPen(outline ? *outline : QPen(Qt::NoPen));
  g.drawEllipse(centre, w / 2, h / 2);
}

// An ear: two 14-step Bézier pieces sharing their middle point, then one more point.
QPolygonF ear(const Mapper& m, double sx, const double (&pts)[8][2]) {
  auto P = [&](int i) { return m(sx * pts[i][0], pts[i][1]); };
  auto first = bezier(P(0), P(1), P(2), P(3), 14);
  auto second = bezier(P(3), P(4), P(5), P(6), 14);
  first.insert(first.end(), second.begin() + 1, second.end());
  first.push_back(P(7));
  return polyline(first);
}

constexpr double kOuterEar[8][2] = {{-58, 428}, {-92, 480}, {-106, 492}, {-119, 472},
                                    {-132, 452}, {-102, 428}, {-58, 428}, {-78, 420}};
constexpr double kInnerEarPts[8][2] = {{-65, 430}, {-85, 463}, {-97, 471}, {-108, 460},
                                       {-119, 449}, {-96, 433}, {-65, 430}, {-75, 427}};

}  // namespace

CodeDrawnCatParams codeDrawnCatParams(const std::string& state, double t) {
  CodeDrawnCatParams p;
  p.tailSwing = std::sin(t / 900) * 0.4;
  p.eyes = blinkClosed(t) ? CatEyes::Closed : CatEyes::Normal;
  if (state == "walk") {
    p.tailSwing = std::sin(t / 350) * 0.7;
  } else if (state == "sleep") {
    p.tailSwing = -0.6;
    p.eyes = CatEyes::Closed;
    p.breathing = std::sin(t / 2200) * 0.04;
  } else if (state == "drag") {
    p.tailSwing = std::sin(t / 200) * 0.5;
    p.eyes = CatEyes::Wide;
  } else if (state == "fall") {
    p.eyes = CatEyes::Cross;
  } else if (state == "type") {
    p.eyes = CatEyes::Squint;
    p.leftPawLift = std::sin(t / 150) > 0 ? 40 : 0;
    p.rightPawLift = std::sin(t / 150 + M_PI) > 0 ? 40 : 0;
  }
  return p;
}

void drawCodeDrawnCat(QPainter& g, const CodeDrawnCatPose& pose) {
  const CodeDrawnCatParams p = codeDrawnCatParams(pose.state, pose.elapsedMs);
  const Mapper m{pose};
  const double S = pose.scale;
  const double v = p.tailSwing;
  g.save();
  g.setRenderHint(QPainter::Antialiasing);

  // 1. Tail: a wide fur stroke with a thin outline on top.
  const auto tail = polyline(bezier(m(90, 90), m(155 + 40 * v, 55), m(162 + 70 * v, 215), m(78 + 60 * v, 350), 32));
  g.setBrush(Qt::NoBrush);
  g.setPen(pen(kFur, m.len(17)));
  g.drawPolyline(tail);
  g.setPen(pen(kOutline, m.len(3)));
  g.drawPolyline(tail);

  const QPen outline3 = pen(kOutline, m.len(3));
  // 2. Body, breathing in its height; 3. head.
  ellipse(g, m(0, 210), m.len(210), m.len(260 * (1 + p.breathing)), kFur, &outline3);
  ellipse(g, m(0, 375), m.len(188), m.len(168), kFur, &outline3);

  // 4. Ears; 5. inner ears.
  for (double sx : {1.0, -1.0}) {
    g.setBrush(kFur);
    g.setPen(outline3);
    g.drawPolygon(ear(m, sx, kOuterEar));
  }
  for (double sx : {1.0, -1.0}) {
    g.setBrush(kInnerEar);
    g.setPen(Qt::NoPen);
    g.drawPolygon(ear(m, sx, kInnerEarPts));
  }

  // 6. Eyes. Offsets inside an eye are canvas pixels × S, y down, never mirrored.
  for (double dx : {-55.0, 55.0}) {
    const QPointF c = m(dx, 382);
    const double ex = c.x(), ey = c.y();
    g.setBrush(Qt::NoBrush);
    switch (p.eyes) {
      case CatEyes::Closed:
        g.setPen(pen(kOutline, m.len(3)));
        g.drawPolyline(polyline(bezier({ex - 18 * S, ey + 3 * S}, {ex - 9 * S, ey - 10 * S}, {ex + 9 * S, ey - 10 * S},
                                       {ex + 18 * S, ey + 3 * S}, 16)));
        break;
      case CatEyes::Cross:
        g.setPen(pen(kOutline, m.len(4)));
        g.drawLine(QPointF(ex - 11 * S, ey - 11 * S), QPointF(ex + 11 * S, ey + 11 * S));
        g.drawLine(QPointF(ex + 11 * S, ey - 11 * S), QPointF(ex - 11 * S, ey + 11 * S));
        break;
      default: {
        const bool wide = p.eyes == CatEyes::Wide;
        const double irisW = wide ? 43 : 38;
        const double irisH = wide ? 37 : p.eyes == CatEyes::Squint ? 22 : 30;
        ellipse(g, c, m.len(irisW), m.len(irisH), kIris, nullptr);
        ellipse(g, c, m.len(17), m.len(wide ? 28 : 22), kPupil, nullptr);
        g.setBrush(kHighlight);
        g.setPen(Qt::NoPen);
        g.drawEllipse(QPointF(ex + 7 * S, ey - 5 * S), m.len(5), m.len(5));
        g.setBrush(Qt::NoBrush);
        g.setPen(pen(kOutline, m.len(2)));
        g.drawEllipse(c, m.len(irisW) / 2, m.len(irisH) / 2);
        break;
      }
    }
  }

  // 7. Nose and mouth.
  g.setBrush(kNose);
  g.setPen(Qt::NoPen);
  g.drawPolygon(QPolygonF({m(0, 364), m(-11, 352), m(11, 352)}));
  g.setBrush(Qt::NoBrush);
  g.setPen(pen(kOutline, m.len(2), 0.7));
  for (double sx : {1.0, -1.0}) {
    g.drawPolyline(polyline(bezier(m(sx * -9, 350), m(sx * -14, 341), m(sx * -20, 338), m(sx * -26, 341), 12)));
  }

  // 8. Whiskers.
  g.setPen(pen(kWhiskers, m.len(1.5), 0.65));
  for (auto [h, o] : {std::pair{356.0, -4.0}, {348.0, 0.0}, {340.0, 4.0}}) {
    g.drawLine(m(-24, h), m(-93, h + o));
    g.drawLine(m(24, h), m(93, h + o));
  }

  // 9. Paws.
  const QPen outlinePaw = pen(kOutline, m.len(2.5));
  ellipse(g, m(-66, 18 + p.leftPawLift), m.len(62), m.len(38), kFur, &outlinePaw);
  ellipse(g, m(66, 18 + p.rightPawLift), m.len(62), m.len(38), kFur, &outlinePaw);
  g.restore();
}

}  // namespace tibbly::ui
