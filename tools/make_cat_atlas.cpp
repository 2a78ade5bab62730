// Draws the shipped cat: every frame named by pet.json, packed eight to a row into atlas.png
// (written row strip by row strip, never whole in memory), with atlas.json and preview.html.
//   make_cat_atlas PET_JSON OUTPUT_DIR
//   make_cat_atlas PET_JSON --contact-sheet OUT.png [STATE...]
//                                                      all (or the named) states at 160 px
//   make_cat_atlas --code-drawn-sheet OUT.png           the code-drawn fallback's six states
#include <png.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "format/json.h"
#include "shell/image/png_writer.h"
#include "tools/cat_art/cat_pose.h"
#include "ui/pet/code_drawn_cat.h"

namespace {

constexpr int kFrame = 512;
constexpr int kPerRow = 8;

struct StateFrames {
  std::string name;
  std::vector<std::string> frames;
  double fps = 0;
  bool loop = false;
};

std::vector<StateFrames> readStates(const std::string& petJson) {
  std::ifstream in(petJson);
  const tibbly::Json manifest = tibbly::Json::parse(in);
  std::vector<StateFrames> states;
  for (const auto& [name, a] : manifest.at("states").items()) {
    states.push_back({name, a.at("frames").get<std::vector<std::string>>(), a.at("fps").get<double>(),
                      a.at("loop").get<bool>()});
  }
  return states;
}

QImage drawFrame(const std::string& state, int index, int count, int size = kFrame) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter g(&image);
  g.scale(size / double(kFrame), size / double(kFrame));
  tibbly::art::paintCat(g, tibbly::art::poseFor(state, index, count));
  return image;
}

struct Placed {
  std::string name;
  int x, y;
};

bool writeAtlas(const std::vector<StateFrames>& states, const std::string& path, std::vector<Placed>& placed) {
  // Which state and position each frame belongs to, in packing order.
  struct Owner {
    std::string state;
    int index, count;
  };
  std::vector<Owner> owners;
  for (const auto& s : states) {
    for (size_t k = 0; k < s.frames.size(); ++k) {
      const int i = static_cast<int>(placed.size());
      placed.push_back({s.frames[k], (i % kPerRow) * kFrame, (i / kPerRow) * kFrame});
      owners.push_back({s.name, static_cast<int>(k), static_cast<int>(s.frames.size())});
    }
  }
  const int rows = static_cast<int>((placed.size() + kPerRow - 1) / kPerRow);
  // One row of eight frames is drawn when its first pixel row is asked for.
  std::vector<QImage> strip(kPerRow);
  auto rowOf = [&](uint32_t y, unsigned char* rgba) {
    const int r = static_cast<int>(y) / kFrame, line = static_cast<int>(y) % kFrame;
    if (line == 0) {
      for (int c = 0; c < kPerRow; ++c) {
        const size_t i = static_cast<size_t>(r * kPerRow + c);
        strip[c] = i < owners.size()
                       ? drawFrame(owners[i].state, owners[i].index, owners[i].count).convertToFormat(QImage::Format_RGBA8888)
                       : QImage();
      }
    }
    std::fill(rgba, rgba + static_cast<size_t>(kFrame) * kPerRow * 4, 0);
    for (int c = 0; c < kPerRow; ++c) {
      if (!strip[c].isNull()) std::memcpy(rgba + static_cast<size_t>(c) * kFrame * 4, strip[c].constScanLine(line), kFrame * 4);
    }
  };
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  tibbly::image::PngWriteOptions options;
  options.compressionLevel = 9;
  // Sub and Up filters only: the file comes out smaller than with every filter, and it decodes
  // faster (no Paeth rows).
  options.filters = PNG_FILTER_SUB | PNG_FILTER_UP;
  auto written = tibbly::image::writeRgbaPng(out, kFrame * kPerRow, static_cast<uint32_t>(kFrame * rows), rowOf, options);
  std::fclose(out);
  return written.ok();
}

bool writeAtlasJson(const std::vector<Placed>& placed, int rows, const std::string& path) {
  tibbly::Json frames = tibbly::Json::object();
  for (const auto& p : placed) {
    frames[p.name] = {{"frame", {{"x", p.x}, {"y", p.y}, {"w", kFrame}, {"h", kFrame}}},
                      {"rotated", false},
                      {"trimmed", false},
                      {"spriteSourceSize", {{"x", 0}, {"y", 0}, {"w", kFrame}, {"h", kFrame}}},
                      {"sourceSize", {{"w", kFrame}, {"h", kFrame}}}};
  }
  const tibbly::Json atlas = {{"frames", frames},
                              {"meta",
                               {{"image", "atlas.png"},
                                {"format", "RGBA8888"},
                                {"size", {{"w", kFrame * kPerRow}, {"h", kFrame * rows}}},
                                {"scale", "1"}}}};
  std::ofstream out(path);
  out << atlas.dump(2) << "\n";
  return static_cast<bool>(out.flush());
}

bool writePreview(const std::vector<StateFrames>& states, const std::vector<Placed>& placed, const std::string& path) {
  tibbly::Json stateTable = tibbly::Json::array();
  for (const auto& s : states) stateTable.push_back({{"name", s.name}, {"frames", s.frames}, {"fps", s.fps}, {"loop", s.loop}});
  tibbly::Json frameTable = tibbly::Json::object();
  for (const auto& p : placed) frameTable[p.name] = {{"x", p.x}, {"y", p.y}, {"w", kFrame}, {"h", kFrame}};
  const tibbly::Json data = {{"name", "Zodir"},   {"id", "zizer-izuzari"}, {"atlas", "atlas.png"},
                             {"frameWidth", kFrame}, {"frameHeight", kFrame}, {"states", stateTable},
                             {"frames", frameTable}};
  std::ofstream out(path);
  out << R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Pet package preview</title>
<style>
  body { font-family: system-ui, sans-serif; margin: 24px; color: #333; background: #fafafa; }
  h1 { font-size: 22px; } h2 { font-size: 15px; margin: 18px 0 6px; }
  .row { display: flex; flex-wrap: wrap; gap: 6px; }
  .cell { width: 96px; height: 96px; position: relative; border: 1px solid #ddd;
          background: conic-gradient(#eee 25%, #fff 0 50%, #eee 0 75%, #fff 0) 0 0 / 16px 16px; }
  .cell canvas { width: 96px; height: 96px; }
  .cell span { position: absolute; bottom: 1px; left: 3px; font-size: 9px; color: #666; }
  .missing { color: #d22; font-weight: bold; font-size: 12px; display: flex; align-items: center; justify-content: center; }
  .error { color: #d22; }
</style>
</head>
<body>
<h1 id="title"></h1>
<div id="sheet"></div>
<script>
const pkg = )" << data.dump() << R"(;
document.getElementById('title').textContent =
  pkg.name + ' (' + pkg.id + ') \u2014 ' + pkg.states.length + ' states';
const sheet = document.getElementById('sheet');
const image = new Image();
const cells = [];
for (const state of pkg.states) {
  const h = document.createElement('h2');
  h.textContent = state.name + ' \u2014 ' + state.frames.length + ' frames, ' + state.fps + ' fps' +
    (state.loop ? ', loop \u21bb' : '');
  sheet.appendChild(h);
  const row = document.createElement('div');
  row.className = 'row';
  for (const name of state.frames) {
    const cell = document.createElement('div');
    cell.className = 'cell';
    const rect = pkg.frames[name];
    if (!rect) {
      cell.classList.add('missing');
      cell.textContent = 'MISSING';
    } else {
      const canvas = document.createElement('canvas');
      canvas.width = 96; canvas.height = 96;
      cell.appendChild(canvas);
      const label = document.createElement('span');
      label.textContent = name;
      cell.appendChild(label);
      cells.push({ canvas, rect });
    }
    row.appendChild(cell);
  }
  sheet.appendChild(row);
}
image.onload = () => {
  for (const { canvas, rect } of cells) {
    canvas.getContext('2d').drawImage(image, rect.x, rect.y, rect.w, rect.h, 0, 0, 96, 96);
  }
};
image.onerror = () => {
  const p = document.createElement('p');
  p.className = 'error';
  p.textContent = 'Could not load ' + pkg.atlas;
  sheet.appendChild(p);
};
image.src = pkg.atlas;
</script>
</body>
</html>
)";
  return static_cast<bool>(out.flush());
}

// Every state's frames at 160 px in rows, labelled, over a soft checkerboard.
bool writeContactSheet(const std::vector<StateFrames>& states, const std::string& path) {
  const int cell = 160, label = 150, pad = 8;
  size_t widest = 0;
  for (const auto& s : states) widest = std::max(widest, s.frames.size());
  const int w = label + static_cast<int>(widest) * (cell + pad) + pad;
  const int h = static_cast<int>(states.size()) * (cell + pad) + pad;
  QImage sheet(w, h, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(0xFA, 0xFA, 0xFA));
  QPainter g(&sheet);
  g.setRenderHint(QPainter::Antialiasing);
  QFont font = g.font();
  font.setPixelSize(18);
  g.setFont(font);
  for (size_t r = 0; r < states.size(); ++r) {
    const int y = pad + static_cast<int>(r) * (cell + pad);
    g.setPen(QColor(0x33, 0x33, 0x33));
    g.drawText(QRect(pad, y, label - pad, cell), Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(states[r].name));
    for (size_t k = 0; k < states[r].frames.size(); ++k) {
      const int x = label + static_cast<int>(k) * (cell + pad);
      for (int cy = 0; cy < cell; cy += 16) {
        for (int cx = 0; cx < cell; cx += 16) {
          g.fillRect(x + cx, y + cy, 16, 16, ((cx + cy) / 16) % 2 ? QColor(0xE8, 0xE8, 0xEC) : QColor(0xFF, 0xFF, 0xFF));
        }
      }
      g.drawImage(QPoint(x, y),
                  drawFrame(states[r].name, static_cast<int>(k), static_cast<int>(states[r].frames.size()), cell));
    }
  }
  g.end();
  return sheet.save(QString::fromStdString(path));
}

bool writeCodeDrawnSheet(const std::string& path) {
  const char* states[] = {"idle", "type", "walk", "sleep", "drag", "fall"};
  const int cell = 220;
  QImage sheet(cell * 6, cell + 30, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(0xFA, 0xFA, 0xFA));
  QPainter g(&sheet);
  g.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 6; ++i) {
    tibbly::ui::CodeDrawnCatPose pose;
    pose.state = states[i];
    pose.elapsedMs = 500;
    pose.scale = cell / 560.0;
    pose.anchorX = i * cell + cell / 2.0 - 12;
    pose.anchorY = cell - 6;
    tibbly::ui::drawCodeDrawnCat(g, pose);
    g.setPen(QColor(0x33, 0x33, 0x33));
    g.drawText(QRect(i * cell, cell, cell, 28), Qt::AlignCenter, states[i]);
  }
  g.end();
  return sheet.save(QString::fromStdString(path));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto cannotWrite = [](const std::string& path) {
    std::fprintf(stderr, "make_cat_atlas: unable to write %s\n", path.c_str());
    return 1;
  };
  if (args.size() == 2 && args[0] == "--code-drawn-sheet") {
    return writeCodeDrawnSheet(args[1]) ? 0 : cannotWrite(args[1]);
  }
  const bool sheet = args.size() >= 3 && args[1] == "--contact-sheet";
  if (!sheet && args.size() != 2) {
    std::fprintf(stderr, "usage: make_cat_atlas PET_JSON OUTPUT_DIR | PET_JSON --contact-sheet OUT.png [STATE...] | "
                         "--code-drawn-sheet OUT.png\n");
    return 2;
  }
  std::vector<StateFrames> states;
  try {
    states = readStates(args[0]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_cat_atlas: cannot read the states of %s: %s\n", args[0].c_str(), e.what());
    return 1;
  }
  if (sheet) {
    if (args.size() > 3) {
      // Only the named states, in the order given: for looking closely at a few while drawing them.
      std::vector<StateFrames> chosen;
      for (size_t k = 3; k < args.size(); ++k) {
        auto it = std::find_if(states.begin(), states.end(), [&](const StateFrames& s) { return s.name == args[k]; });
        if (it == states.end()) {
          std::fprintf(stderr, "make_cat_atlas: no state named %s\n", args[k].c_str());
          return 2;
        }
        chosen.push_back(*it);
      }
      states = std::move(chosen);
    }
    return writeContactSheet(states, args[2]) ? 0 : cannotWrite(args[2]);
  }
  // All three are written beside the old ones first and only then put in their place, so a
  // failed run leaves the previous package whole.
  const std::string dir = args[1] + "/";
  const char* names[] = {"atlas.png", "atlas.json", "preview.html"};
  auto failed = [&](const std::string& name) {
    for (const char* n : names) std::remove((dir + n + ".new").c_str());
    return cannotWrite(dir + name);
  };
  std::vector<Placed> placed;
  if (!writeAtlas(states, dir + "atlas.png.new", placed)) return failed("atlas.png");
  if (!writeAtlasJson(placed, static_cast<int>((placed.size() + kPerRow - 1) / kPerRow), dir + "atlas.json.new")) {
    return failed("atlas.json");
  }
  if (!writePreview(states, placed, dir + "preview.html.new")) return failed("preview.html");
  for (const char* name : names) {
    if (std::rename((dir + name + ".new").c_str(), (dir + name).c_str()) != 0) return cannotWrite(dir + name);
  }
  return 0;
}
