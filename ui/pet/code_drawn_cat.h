#pragma once
// The seated cat drawn from vector shapes when no sprite package can be loaded. Everything is
// rebuilt from the state and the time spent in it on every frame.
#include <string>

class QPainter;

namespace tibbly::ui {

struct CodeDrawnCatPose {
  std::string state;  // already resolved: idle, type, walk, sleep, drag or fall
  double elapsedMs = 0;  // scene-clock time since the state was entered
  double scale = 1;      // canvas pixels per design unit
  int walkDir = 1;       // -1 mirrors the whole cat about the ground point
  double anchorX = 0;    // ground point on the canvas
  double anchorY = 0;
};

enum class CatEyes { Normal, Closed, Wide, Cross, Squint };

// The per-state parameters the drawing uses.
struct CodeDrawnCatParams {
  double tailSwing = 0;
  CatEyes eyes = CatEyes::Normal;
  double leftPawLift = 0;
  double rightPawLift = 0;
  double breathing = 0;
};

CodeDrawnCatParams codeDrawnCatParams(const std::string& state, double elapsedMs);

void drawCodeDrawnCat(QPainter& painter, const CodeDrawnCatPose& pose);

}  // namespace tibbly::ui
