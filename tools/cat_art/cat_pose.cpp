#include <algorithm>
#include <cmath>

#include "tools/cat_art/cat_pose.h"

namespace tibbly::art {

namespace {

constexpr double kPi = 3.14159265358979323846;

QPointF lerp(QPointF a, QPointF b, double t) { return a + (b - a) * t; }
double lerp(double a, double b, double t) { return a + (b - a) * t; }

Pose standing() {
  Pose p;
  p.frontFar = {{218, 440}, {204, 474}};
  p.backFar = {{352, 440}, {366, 474}};
  p.frontNear = {{240, 448}, {226, 478}};
  p.backNear = {{332, 448}, {346, 478}};
  return p;
}

// Sitting upright, tail around the feet.
Pose sitting() {
  Pose p;
  p.body = {296, 392};
  p.bodyW = 176;
  p.bodyH = 176;
  p.bodyAngle = -30;
  p.head = {214, 262};
  p.frontFar = {{236, 420}, {226, 474}};
  p.frontNear = {{258, 428}, {250, 478}};
  p.backFar.visible = false;
  p.backNear = {{342, 446}, {316, 478}};
  p.legW = 46;
  p.tail0 = {360, 460};
  p.tail1 = {440, 480};
  p.tail2 = {450, 420};
  p.tail3 = {420, 380};
  return p;
}

// Curled up asleep: a round loaf, head down on the paws, tail wrapped in front.
Pose curled() {
  Pose p;
  p.body = {300, 430};
  p.bodyW = 250;
  p.bodyH = 128;
  p.head = {186, 404};
  p.headR = 90;
  p.headTilt = -8;
  p.eyes = Eyes::Closed;
  // Hidden legs keep tucked positions, so blends towards standing stay under the body.
  p.frontFar = {{220, 460}, {206, 474}, false};
  p.backFar = {{360, 460}, {366, 474}, false};
  p.backNear = {{340, 466}, {346, 476}, false};
  p.frontNear = {{200, 470}, {176, 476}};
  p.tail0 = {410, 440};
  p.tail1 = {468, 486};
  p.tail2 = {330, 490};
  p.tail3 = {272, 470};
  p.tailW = 28;
  p.blush = true;
  return p;
}

Pose blend(const Pose& a, const Pose& b, double t) {
  Pose p = t < 0.5 ? a : b;
  p.body = lerp(a.body, b.body, t);
  p.bodyW = lerp(a.bodyW, b.bodyW, t);
  p.bodyH = lerp(a.bodyH, b.bodyH, t);
  p.bodyAngle = lerp(a.bodyAngle, b.bodyAngle, t);
  p.head = lerp(a.head, b.head, t);
  p.headR = lerp(a.headR, b.headR, t);
  p.headTilt = lerp(a.headTilt, b.headTilt, t);
  auto leg = [&](const Leg& x, const Leg& y) {
    Leg l{lerp(x.hip, y.hip, t), lerp(x.foot, y.foot, t), t < 0.5 ? x.visible : y.visible};
    return l;
  };
  p.frontFar = leg(a.frontFar, b.frontFar);
  p.backFar = leg(a.backFar, b.backFar);
  p.frontNear = leg(a.frontNear, b.frontNear);
  p.backNear = leg(a.backNear, b.backNear);
  p.tail0 = lerp(a.tail0, b.tail0, t);
  p.tail1 = lerp(a.tail1, b.tail1, t);
  p.tail2 = lerp(a.tail2, b.tail2, t);
  p.tail3 = lerp(a.tail3, b.tail3, t);
  p.earsBack = lerp(a.earsBack, b.earsBack, t);
  p.lift = lerp(a.lift, b.lift, t);
  return p;
}

void swayTail(Pose& p, double amount) {
  p.tail2 += QPointF(amount * 0.6, 0);
  p.tail3 += QPointF(amount, amount * 0.2);
}

void stepLegs(Pose& p, double phase, double stride, double raise) {
  // Diagonal pairs move together: near front with far back, far front with near back.
  const double a = std::sin(phase), b = std::sin(phase + kPi);
  auto step = [&](Leg& leg, double s, double c) {
    leg.foot += QPointF(-s * stride, -std::max(0.0, c) * raise);
  };
  step(p.frontNear, a, std::cos(phase));
  step(p.backFar, a, std::cos(phase));
  step(p.frontFar, b, std::cos(phase + kPi));
  step(p.backNear, b, std::cos(phase + kPi));
}

void shiftAll(Pose& p, QPointF d) {
  p.body += d;
  p.head += d;
  for (Leg* l : {&p.frontFar, &p.backFar, &p.frontNear, &p.backNear}) {
    l->hip += d;
  }
  p.tail0 += d;
  p.tail1 += d;
  p.tail2 += d;
  p.tail3 += d;
}

}  // namespace

Pose poseFor(const std::string& s, int i, int n) {
  const double t = n > 1 ? static_cast<double>(i) / n : 0;  // 0..1 over a loop
  const double u = n > 1 ? static_cast<double>(i) / (n - 1) : 0;  // 0..1 over a one-shot
  const double wave = std::sin(t * 2 * kPi);

  if (s == "idle") {
    Pose p = standing();
    p.bodyH += 4 * wave;
    p.head.ry() += 2 * wave;
    swayTail(p, 14 * wave);
    return p;
  }
  if (s == "idle_blink") {
    Pose p = standing();
    p.eyes = i == 0 ? Eyes::Half : Eyes::Closed;
    return p;
  }
  if (s == "type") {
    // Sitting at an imaginary keyboard, front paws tapping in turn.
    Pose p = sitting();
    p.look = {-0.4, 0.8};
    p.eyes = Eyes::Open;
    p.headTilt = -4;
    const bool left = i % 2 == 0;
    p.frontNear = {{250, 400}, {left ? QPointF(168, 440) : QPointF(172, 410)}};
    p.frontFar = {{232, 392}, {left ? QPointF(204, 408) : QPointF(200, 440)}};
    if (i == 1 || i == 3) p.sparkle = false;
    p.head.ry() += (i % 2) * 3;
    return p;
  }
  if (s == "walk" || s == "run") {
    Pose p = standing();
    const double phase = t * 2 * kPi;
    if (s == "walk") {
      stepLegs(p, phase, 24, 20);
      shiftAll(p, {0, -3 * std::abs(std::sin(phase))});
      swayTail(p, 10 * std::sin(phase));
    } else {
      // A gallop: stretched out and gathered in turn.
      const double stretch = std::sin(phase);
      p.bodyW = 240 + 16 * stretch;
      p.bodyH = 118;
      p.earsBack = 0.45;
      p.look = {-1, 0};
      p.lift = 10 + 12 * std::max(0.0, std::cos(phase));
      p.frontNear.foot = {226 - 50 * stretch, 478 - 20 * std::max(0.0, -stretch)};
      p.frontFar.foot = {204 - 40 * stretch, 474 - 16 * std::max(0.0, -stretch)};
      p.backNear.foot = {346 + 50 * stretch, 478 - 20 * std::max(0.0, stretch)};
      p.backFar.foot = {366 + 40 * stretch, 474 - 16 * std::max(0.0, stretch)};
      p.tail1 = {450, 370};
      p.tail2 = {480, 350};
      p.tail3 = {484, 318};
      p.speedLines = 2;
    }
    return p;
  }
  if (s == "crawl") {
    // Stalking: belly low over the ground, head low and forward, shoulders jutting above the
    // back, the folded legs placed one after another.
    Pose p;
    const double phase = t * 2 * kPi;
    p.body = {330, 438};
    p.bodyW = 236;
    p.bodyH = 92;
    p.head = {154, 400};
    p.headTilt = -2;
    p.look = {-1, 0.2};
    p.eyes = Eyes::Open;
    p.earsBack = 0.4;
    p.blush = false;
    p.legW = 40;
    auto jointed = [](Leg& leg, QPointF hip, QPointF knee, QPointF foot) {
      leg = {hip, foot};
      leg.knee = knee;
      leg.kneeBent = true;
    };
    jointed(p.frontFar, {292, 424}, {326, 390}, {274, 474});
    jointed(p.frontNear, {274, 430}, {306, 398}, {250, 478});
    jointed(p.backFar, {400, 428}, {434, 444}, {406, 474});
    jointed(p.backNear, {380, 436}, {416, 454}, {384, 478});
    // Each paw slides forward lifted, then back planted; the far legs half a step behind.
    auto gait = [&](Leg& leg, double offset, double stride, double raise) {
      const double a = phase + offset;
      const QPointF move(-std::sin(a) * stride, -std::max(0.0, std::cos(a)) * raise);
      leg.foot += move;
      leg.knee += move * 0.5;
    };
    gait(p.frontNear, 0, 34, 24);
    gait(p.backFar, 0.6, 24, 14);
    gait(p.frontFar, kPi, 34, 24);
    gait(p.backNear, kPi + 0.6, 24, 14);
    // The body creeps level; only the shoulders roll with the steps.
    p.bodyAngle = 2 * std::sin(phase);
    p.tail0 = {440, 432};
    p.tail1 = {462, 450};
    p.tail2 = {476, 444};
    p.tail3 = {476, 418 + 8 * std::sin(phase * 2)};
    p.tailW = 26;
    return p;
  }
  if (s == "sleep_enter") {
    Pose p = blend(standing(), curled(), (i + 1) / 3.0);
    p.eyes = i < 2 ? Eyes::Half : Eyes::Closed;
    return p;
  }
  if (s == "sleep") {
    Pose p = curled();
    p.bodyH += 6 * wave;
    p.head.ry() += 2 * wave;
    p.zzz = 1 + i % 3;
    return p;
  }
  if (s == "wake") {
    if (i == 0) {
      Pose p = curled();
      p.eyes = Eyes::Half;
      return p;
    }
    Pose p = i == 1 ? blend(curled(), standing(), 0.5) : standing();
    p.eyes = i == 1 ? Eyes::Closed : Eyes::Half;
    p.mouth = i == 1 ? Mouth::Open : Mouth::Small;
    p.headTilt = i == 1 ? -10 : 0;
    return p;
  }
  if (s == "drag") {
    // Held by the scruff: hanging limp, legs dangling soft and a little bent, tail swinging.
    Pose p;
    const double swing = i == 0 ? -1 : 1;
    p.head = {256, 150};
    p.headR = 92;
    p.headTilt = swing * 4;
    p.eyes = Eyes::Wide;
    p.mouth = Mouth::Small;
    p.body = {258, 300};
    p.bodyW = 136;
    p.bodyH = 200;
    p.bodyAngle = swing * 4;
    p.legW = 40;
    // Limp legs bow out to the sides and the paws droop inwards.
    p.frontFar = {{290, 258}, {304 + swing * 6, 366}};
    p.frontFar.bend = -0.16;
    p.frontFar.pawAngle = -18;
    p.frontNear = {{226, 262}, {208 + swing * 6, 368}};
    p.frontNear.bend = 0.16;
    p.frontNear.pawAngle = 18;
    p.backFar = {{288, 366}, {302 + swing * 8, 458}};
    p.backFar.bend = -0.16;
    p.backFar.pawAngle = -14;
    p.backNear = {{228, 370}, {212 + swing * 8, 462}};
    p.backNear.bend = 0.16;
    p.backNear.pawAngle = 14;
    p.tail0 = {262, 392};
    p.tail1 = {268, 440};
    p.tail2 = {300 + swing * 30, 460};
    p.tail3 = {318 + swing * 40, 440};
    p.blush = false;
    return p;
  }
  if (s == "fall") {
    Pose p = standing();
    p.lift = 110 - 45 * i;
    p.eyes = Eyes::Wide;
    p.mouth = Mouth::Open;
    p.earsBack = 0.2;
    p.frontNear.foot = {170, 450};
    p.frontFar.foot = {188, 418};
    p.backNear.foot = {392, 452};
    p.backFar.foot = {410, 420};
    p.tail1 = {460, 330};
    p.tail2 = {470, 260};
    p.tail3 = {445, 230};
    return p;
  }
  if (s == "land") {
    Pose p = standing();
    const double squash[] = {0.8, 0.92, 1.0};
    p.squashY = squash[i % 3];
    p.squashX = 1 + (1 - squash[i % 3]) * 0.6;
    p.eyes = i == 0 ? Eyes::Squint : Eyes::Open;
    return p;
  }
  if (s == "idle_look") {
    Pose p = standing();
    const double look[] = {-1, 1, 0};
    p.look = {look[i % 3], -0.1};
    p.headTilt = look[i % 3] * -6;
    return p;
  }
  if (s == "idle_groom") {
    // Licking a raised paw.
    Pose p = sitting();
    p.eyes = Eyes::Closed;
    p.mouth = i % 2 ? Mouth::Tongue : Mouth::Small;
    p.headTilt = i % 2 ? -12 : -6;
    p.frontNear = {{250, 408}, {i % 2 ? QPointF(186, 320) : QPointF(192, 312)}};
    return p;
  }
  if (s == "annoyed") {
    Pose p = standing();
    p.earsBack = 0.9;
    p.eyes = Eyes::Half;
    p.look = {-0.6, 0.2};
    p.mouth = Mouth::Frown;
    p.blush = false;
    shiftAll(p, {0, 8});
    const double lash = (i % 2 ? 1 : -1) * 40;
    p.tail1 = {460, 370};
    p.tail2 = {470 + lash * 0.3, 250};
    p.tail3 = {430 + lash, 220};
    return p;
  }
  if (s == "sit") {
    Pose p = blend(standing(), sitting(), std::min(1.0, (i + 1) / 2.0));
    if (i == 2) swayTail(p, -12);
    return p;
  }
  if (s == "stretch") {
    // A play bow: chest down, paws forward, rump up; a yawn at the deepest point.
    const double deep = std::sin(u * kPi);
    Pose p = standing();
    p.bodyAngle = -14 * deep;
    p.body += QPointF(0, 18 * deep);
    p.head += QPointF(-24 * deep, 70 * deep);
    p.frontNear.hip += QPointF(0, 16 * deep);
    p.frontFar.hip += QPointF(0, 16 * deep);
    p.frontNear.foot += QPointF(-70 * deep, 0);
    p.frontFar.foot += QPointF(-60 * deep, 0);
    p.eyes = deep > 0.6 ? Eyes::Closed : Eyes::Half;
    p.mouth = deep > 0.8 ? Mouth::Open : Mouth::Small;
    p.tail2 += QPointF(10 * deep, -30 * deep);
    p.tail3 += QPointF(10 * deep, -30 * deep);
    return p;
  }
  if (s == "happy") {
    Pose p = standing();
    p.eyes = Eyes::Happy;
    p.mouth = Mouth::Open;
    p.lift = i % 2 ? 16 : 0;
    p.hearts = 1 + i % 2;
    p.heartRise = u;
    p.tail3 = {410, 190};
    return p;
  }
  if (s == "eat") {
    Pose p = standing();
    p.bowl = true;
    p.bowlFill = 1 - 0.75 * u;
    p.head = {170, 380.0 + (i % 2) * 6};
    p.headTilt = -18;
    p.eyes = i % 4 == 3 ? Eyes::Happy : Eyes::Closed;
    p.mouth = i % 2 ? Mouth::Chew : Mouth::Small;
    p.body += QPointF(14, 6);
    swayTail(p, (i % 2 ? 1 : -1) * 8);
    return p;
  }
  if (s == "climb") {
    // Clinging to the screen's edge on the left: upright, belly to the edge, paws flat on it and
    // moving up in turn, tail hanging.
    Pose p;
    const double phase = t * 2 * kPi;
    const double reach = std::sin(phase);  // near front and far back high at 1, low at -1
    p.body = {262, 318};
    p.bodyW = 142;
    p.bodyH = 236;
    p.bodyAngle = 6;
    p.head = {270, 152};
    p.headTilt = -10;
    p.look = {-0.6, -0.8};
    p.earsBack = 0.15;
    p.legW = 40;
    constexpr double kEdge = 132;  // where the paws' soles touch the edge
    auto onEdge = [&](Leg& leg, QPointF hip, double y) {
      leg = {hip, {kEdge + 18, y}};
      leg.pawAngle = 90;  // toes against the edge
    };
    onEdge(p.frontNear, {214, 252}, 190 - 70 * reach);
    onEdge(p.frontFar, {236, 244}, 190 + 70 * reach);
    p.frontNear.bend = p.frontFar.bend = 0.18;
    // Hind legs folded, knees towards the edge, feet pushing below them.
    onEdge(p.backNear, {226, 396}, 440 + 26 * reach);
    onEdge(p.backFar, {248, 390}, 440 - 26 * reach);
    for (Leg* l : {&p.backNear, &p.backFar}) {
      l->kneeBent = true;
      l->knee = {kEdge + 46, l->foot.y() - 56};
    }
    // The whole cat rises as the hind legs push.
    shiftAll(p, {0, 6 - 6 * std::cos(phase)});
    p.tail0 = {282, 420};
    p.tail1 = {300, 480};
    p.tail2 = {350 + 16 * reach, 488};
    p.tail3 = {372 + 22 * reach, 452};
    return p;
  }
  if (s == "jump") {
    const double lifts[] = {0, 40, 110, 130, 90, 30, 0};
    const double squashes[] = {0.84, 1.08, 1.04, 1.0, 1.02, 1.0, 0.88};
    Pose p = standing();
    p.lift = lifts[i % 7];
    p.squashY = squashes[i % 7];
    p.squashX = 1 + (1 - squashes[i % 7]) * 0.6;
    p.eyes = i == 3 ? Eyes::Happy : Eyes::Wide;
    p.mouth = i >= 2 && i <= 4 ? Mouth::Open : Mouth::Small;
    if (p.lift > 60) {
      // Paws tucked in the air.
      p.frontNear.foot += QPointF(10, -26);
      p.frontFar.foot += QPointF(10, -26);
      p.backNear.foot += QPointF(-10, -22);
      p.backFar.foot += QPointF(-10, -22);
    }
    return p;
  }
  if (s == "petting" || s == "petting_happy") {
    Pose p = standing();
    p.eyes = s == "petting" ? Eyes::Closed : Eyes::Happy;
    p.earsBack = 0.3;
    p.headTilt = (i % 2 ? 6 : -6) - 4;
    p.head.ry() -= 6;
    p.mouth = s == "petting" ? Mouth::Small : Mouth::Open;
    p.sparkle = s == "petting";
    p.hearts = s == "petting_happy" ? 2 : 0;
    p.heartRise = u;
    swayTail(p, (i % 2 ? 1 : -1) * 10);
    return p;
  }
  if (s == "tail_annoyed") {
    // The tail bristles to a bottlebrush and lashes from side to side.
    Pose p = standing();
    p.tailPuffed = true;
    p.earsBack = 1;
    p.eyes = i == 0 ? Eyes::Wide : Eyes::Half;
    p.look = {0.8, -0.2};  // glaring back at whoever touched it
    p.mouth = Mouth::Frown;
    p.blush = false;
    p.bodyAngle = -4;
    p.body.ry() -= 10;
    const double lash[] = {0.6, -1, 0.2};
    const double k = lash[i % 3];
    p.tail0 = {392, 380};
    p.tail1 = {444, 350};
    p.tail2 = {412 + 36 * k, 250};
    p.tail3 = {380 + 60 * k, 196};
    p.tailFlick = i == 0 ? 1 : k < 0 ? -1 : 1;
    return p;
  }
  if (s == "roll") {
    // Flopping onto the back with paws curled in the air, then back up.
    const double back[] = {0, 0.5, 1, 1, 1, 1, 0.5, 0};
    const double k = back[i % 8];
    Pose p = standing();
    p.body = {286, 405 + 22 * k};
    p.bodyH = 132 - 20 * k;
    p.bodyW = 220 + 20 * k;
    p.head = lerp(QPointF(176, 300), QPointF(168, 384), k);
    p.headTilt = -38 * k + (i >= 2 && i <= 5 ? (i % 2 ? 6 : -6) : 0);
    p.eyes = k > 0.5 ? Eyes::Happy : Eyes::Open;
    p.mouth = k > 0.5 ? Mouth::Open : Mouth::Small;
    const double wiggle = i % 2 ? 10 : -10;
    // Up in the air the legs bow and the paws fold over, like a sleeping cat's.
    auto up = [&](Leg& l, QPointF foot, double bend, double fold) {
      l.foot = lerp(l.foot, foot + QPointF(wiggle * k, 0), k);
      l.bend = bend * k;
      l.pawAngle = fold * k;
    };
    up(p.frontNear, {218, 356}, 0.35, 130);
    up(p.frontFar, {250, 338}, 0.35, 130);
    up(p.backNear, {338, 356}, -0.3, -140);
    up(p.backFar, {366, 342}, -0.3, -140);
    for (Leg* l : {&p.frontFar, &p.backFar, &p.frontNear, &p.backNear}) l->hip.ry() -= 40 * k;
    p.tail1 = lerp(p.tail1, QPointF(450, 470), k);
    p.tail2 = lerp(p.tail2, QPointF(484, 470), k);
    p.tail3 = lerp(p.tail3, QPointF(484, 436), k);
    // Lying on its back or side the cat rests on the ground, it does not hover over it; on its
    // back the tilted head already touches it.
    const double drop[] = {0, 18, 13, 13, 13, 13, 18, 0};
    const double headDrop[] = {0, 18, 0, 0, 0, 0, 18, 0};
    shiftAll(p, {0, drop[i % 8]});
    for (Leg* l : {&p.frontFar, &p.backFar, &p.frontNear, &p.backNear}) l->foot.ry() += drop[i % 8];
    p.head.ry() += headDrop[i % 8] - drop[i % 8];
    return p;
  }
  if (s == "knead") {
    // Sitting, leaning in a little, front paws pressing down in turn: one lifts high, curled,
    // while the other pushes into the ground.
    Pose p = sitting();
    p.eyes = Eyes::Happy;
    p.body += QPointF(14, 10);
    const double phase = t * 2 * kPi;
    const double nearUp = (1 + std::cos(phase)) / 2, farUp = 1 - nearUp;
    p.head += QPointF(-6, 6 + 4 * (nearUp - farUp));
    p.headTilt = -4 + 5 * (nearUp - farUp);
    p.frontNear = {{244, 418}, {164 + 4 * nearUp, 478 - 58 * nearUp}};
    p.frontNear.pawAngle = 30 * nearUp;
    p.frontNear.bend = 0.12 * nearUp;
    p.frontFar = {{226, 404}, {210 - 18 * farUp, 474 - 60 * farUp}};
    p.frontFar.pawAngle = 30 * farUp;
    p.frontFar.bend = 0.12 * farUp;
    p.sparkle = i % 3 == 0;
    return p;
  }
  if (s == "pounce") {
    Pose p = standing();
    p.eyes = Eyes::Wide;
    p.look = {-1, 0.2};
    p.earsBack = 0.2;
    if (i < 3) {
      // Crouched low, rump wiggling.
      shiftAll(p, {0, 22});
      p.bodyH = 112;
      p.bodyAngle = (i % 2 ? 6 : -2);
      p.head = {170, 360};
      p.tail3 += QPointF(i % 2 ? 16 : -16, 0);
    } else if (i < 5) {
      // Airborne, stretched forward with front paws out.
      p.lift = i == 3 ? 70 : 50;
      p.bodyW = 250;
      p.bodyAngle = -8;
      p.head = {150, 300};
      p.frontNear.foot = {100, 410};
      p.frontFar.foot = {118, 390};
      p.backNear.foot = {396, 470};
      p.backFar.foot = {412, 462};
      p.mouth = Mouth::Open;
    } else {
      p.squashY = 0.9;
      p.squashX = 1.06;
      p.frontNear.foot = {180, 478};
      p.frontFar.foot = {160, 474};
    }
    return p;
  }
  if (s == "swat") {
    Pose p = sitting();
    p.eyes = i == 2 || i == 3 ? Eyes::Squint : Eyes::Wide;
    p.earsBack = 0.4;
    p.look = {-1, 0};
    const QPointF paws[] = {{236, 474}, {200, 330}, {150, 300}, {110, 380}, {160, 430}, {236, 474}};
    p.frontNear = {{250, 408}, paws[i % 6]};
    return p;
  }
  return standing();
}

}  // namespace tibbly::art
