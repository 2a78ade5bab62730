#pragma once
// The shipped cat as a posable figure: every frame of every state is one Pose, painted onto a
// 512 x 512 frame in which the cat faces left and stands on the anchor point (256, 496).
#include <QPointF>
#include <string>

class QPainter;

namespace tibbly::art {

enum class Eyes { Open, Closed, Happy, Wide, Squint, Half, Cross };
enum class Mouth { Small, Open, Tongue, Chew, Frown };

struct Leg {
  QPointF hip;   // where the leg leaves the body
  QPointF foot;  // centre of the paw
  bool visible = true;
  // A soft leg bows sideways: the curve's middle moves by this share of the leg's length,
  // to the right of the way from hip to foot (0 draws a straight leg).
  double bend = 0;
  double pawAngle = 0;  // the paw turned about its centre, degrees clockwise; toes point down at 0
  // A jointed leg (elbow or hock): hip to knee to foot. Used when kneeBent is set.
  QPointF knee{0, 0};
  bool kneeBent = false;
};

struct Pose {
  // Body: an ellipse, optionally rotated (degrees, clockwise) about its centre.
  QPointF body{290, 405};
  double bodyW = 220, bodyH = 132, bodyAngle = 0;
  // Head, drawn over the body.
  QPointF head{176, 300};
  double headR = 96, headTilt = 0;  // degrees
  Eyes eyes = Eyes::Open;
  QPointF look{0, 0};  // pupils' offset, -1..1 each way
  Mouth mouth = Mouth::Small;
  double earsBack = 0;  // 0 upright .. 1 flattened
  bool blush = true;
  // Legs: far ones are drawn behind the body, near ones in front.
  Leg frontFar, backFar, frontNear, backNear;
  double legW = 44;
  // Tail: a cubic curve from the rump, drawn thick with a round tip.
  QPointF tail0{390, 390}, tail1{470, 380}, tail2{470, 250}, tail3{430, 215};
  double tailW = 30;
  bool tailPuffed = false;  // bristling: much thicker, with a jagged outline
  double tailFlick = 0;     // motion marks beside the tip: -1 swinging left .. 1 right
  // Whole figure: lifted off the ground (jump) and squashed about the ground point.
  double lift = 0;
  double squashX = 1, squashY = 1;
  double rotate = 0;  // degrees about the figure's centre (roll)
  // Extras.
  int zzz = 0;          // number of floating z letters
  int hearts = 0;       // small hearts above the head
  double heartRise = 0;  // 0..1
  bool bowl = false;
  double bowlFill = 1;  // 0..1
  bool sparkle = false;
  bool wall = false;    // a climbing edge at the left
  int speedLines = 0;
};

// The pose of frame `index` (0-based) of `count` frames of a state.
Pose poseFor(const std::string& state, int index, int count);

void paintCat(QPainter& painter, const Pose& pose);

}  // namespace tibbly::art
