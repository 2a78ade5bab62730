#include "tools/state_animation.h"

#include <QPainter>
#include <cmath>

#include "tools/pet_frames.h"
#include "ui/pet/pet_definition.h"
#include "ui/pet/scene/pet_scene.h"

namespace tibbly::tools {

Expected<StateAnimation> renderStateAnimation(const PreviewSource& src, const std::string& state) {
  constexpr double kDpr = 2;
  const PetManifest& m = src.manifest;
  const PetDisplay& d = m.display;
  StateAnimation out;
  out.plays = ui::resolveState(m, state);
  const PetAnimation& a = m.states.at(out.plays);
  out.loop = a.loop;
  const auto entry = d.sizePresets.find("M");
  const double h = entry != d.sizePresets.end() ? entry->second : d.defaultVisibleHeight;
  const double s = h / d.contentBox.height;
  const double edge = ui::scene::canvasSizeForPreset("M");
  auto loaded = loadPetFrames(src, {{out.plays, a}}, s * kDpr);
  if (!loaded) return fail(loaded.error());
  const double g = edge - 8;
  const double left = edge / 2 - m.frame.width * s / 2;
  const double top = g - (d.anchor.y - m.frame.height / 2.0) * s - m.frame.height * s / 2;
  const std::vector<int> delays = gifDelays(a.frames.size(), a.fps);
  for (size_t i = 0; i < a.frames.size(); ++i) {
    QImage image(static_cast<int>(edge * kDpr), static_cast<int>(edge * kDpr), QImage::Format_RGB32);
    image.fill(QColor(0xf4, 0xf1, 0xea));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kDpr, kDpr);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 46));
    p.drawEllipse(QPointF(edge / 2, g - 0.22 * h), 0.74 * h / 2, 0.12 * h / 2);
    p.resetTransform();
    const ui::LoadedFrame& f = loaded->frames.at(a.frames[i]);
    if (!f.image.isNull()) {
      p.drawImage(QPointF(std::round(left * kDpr) + f.offset.x(), std::round(top * kDpr) + f.offset.y()), f.image);
    }
    p.end();
    int delay = delays[i];
    // A one-shot state holds its last frame for holdMs before anything else plays.
    if (!a.loop && i + 1 == a.frames.size() && a.holdMs) delay += static_cast<int>(std::lround(*a.holdMs / 10.0));
    out.frames.push_back({image, delay});
  }
  return out;
}

}  // namespace tibbly::tools
