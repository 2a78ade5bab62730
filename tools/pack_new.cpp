#include "tools/pack_new.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/pet_packages/validation.h"
#include "format/json.h"
#include "format/pet_states.h"
#include "tools/pack_cli.h"
#include "tools/placeholder_art.h"

namespace fs = std::filesystem;

namespace tibbly::tools {

namespace {

// Starting timings, the shipped cat's: the behaviour code is tuned to them.
struct Template {
  const char* state;
  int frames;
  double fps;
  bool loop;
  uint64_t holdMs;
};
constexpr Template kTemplates[] = {
    {"idle", 4, 6, true, 0},        {"idle_blink", 2, 8, false, 0},   {"type", 4, 8, true, 0},
    {"walk", 8, 8, true, 0},        {"sleep_enter", 3, 5, false, 0},  {"sleep", 4, 2, true, 0},
    {"wake", 3, 5, false, 0},       {"drag", 2, 3, false, 0},         {"fall", 3, 8, false, 0},
    {"land", 3, 9, false, 0},       {"idle_look", 3, 4, false, 0},    {"idle_groom", 4, 5, false, 0},
    {"annoyed", 6, 5, false, 0},    {"sit", 3, 3, false, 600},        {"stretch", 6, 5, false, 300},
    {"happy", 4, 5, false, 300},    {"eat", 12, 4, false, 0},         {"crawl", 6, 5, true, 0},
    {"climb", 6, 5, true, 0},       {"jump", 7, 9, false, 0},         {"petting", 4, 5, true, 0},
    {"petting_happy", 2, 5, false, 600}, {"tail_annoyed", 3, 7, false, 0}, {"roll", 8, 6, false, 1700},
    {"knead", 6, 6, true, 2000},    {"run", 5, 10, true, 0},          {"pounce", 6, 10, false, 0},
    {"swat", 6, 12, false, 0},
};
static_assert(std::size(kTemplates) == kPetStateNames.size());

constexpr uint64_t kAtlasSide = 8192, kAtlasPixels = 32000000;

struct Layout {
  int framesPerState = 0;  // most frames any state gets
  uint32_t columns = 0, rows = 0;
  size_t total = 0;
};

// The shipped counts when the atlas can hold them, else fewer frames a state.
std::optional<Layout> planAtlas(uint32_t w, uint32_t h) {
  for (int cap = 12; cap >= 1; --cap) {
    Layout l;
    l.framesPerState = cap;
    for (const Template& t : kTemplates) l.total += static_cast<size_t>(std::min(t.frames, cap));
    // Eight to a row where that fits; otherwise the shape that wastes least.
    const uint32_t maxColumns = static_cast<uint32_t>(kAtlasSide / w);
    uint64_t bestPixels = 0;
    for (uint32_t c = 1; c <= maxColumns; ++c) {
      const uint64_t rows = (l.total + c - 1) / c;
      const uint64_t pixels = uint64_t{c} * w * rows * h;
      if (rows * h > kAtlasSide || pixels > kAtlasPixels) continue;
      if (c == 8 || (l.columns != 8 && (l.columns == 0 || pixels < bestPixels))) {
        l.columns = c;
        l.rows = static_cast<uint32_t>(rows);
        bestPixels = pixels;
      }
    }
    if (l.columns) return l;
  }
  return std::nullopt;
}

std::string idFrom(const std::string& text) {
  std::string id;
  for (unsigned char c : text) {
    if (std::isalnum(c) && c < 0x80) id += static_cast<char>(std::tolower(c));
    else if (!id.empty() && id.back() != '-') id += '-';
  }
  while (!id.empty() && id.back() == '-') id.pop_back();
  if (id.size() > 64) id.resize(64);
  while (!id.empty() && id.back() == '-') id.pop_back();
  if (id.empty() || id == "zizer-izuzari") id = "my-pet";
  return id;
}

bool parseFrame(const std::string& text, uint32_t& w, uint32_t& h) {
  unsigned long a = 0, b = 0;
  char x = 0, extra = 0;
  if (std::sscanf(text.c_str(), "%lu%c%lu%c", &a, &x, &b, &extra) != 3 || (x != 'x' && x != 'X')) return false;
  if (a < 1 || a > 2048 || b < 1 || b > 2048) return false;
  w = static_cast<uint32_t>(a);
  h = static_cast<uint32_t>(b);
  return true;
}

bool writeText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  return f.write(text.data(), static_cast<std::streamsize>(text.size())) && f.flush();
}

// A rectangle of the shipped cat's 512 x 512 layout scaled to the frame: whole pixels, at least one
// wide and high, inside the frame however small it is.
PetRect scaled(double x, double y, double w, double h, uint32_t fw, uint32_t fh) {
  auto axis = [](double at, double extent, uint32_t size, double& outAt, double& outExtent) {
    outAt = std::min(std::round(at * size / 512.0), size - 1.0);
    outExtent = std::clamp(std::round(extent * size / 512.0), 1.0, size - outAt);
  };
  PetRect r;
  axis(x, w, fw, r.x, r.width);
  axis(y, h, fh, r.y, r.height);
  return r;
}

Json rect(double x, double y, double w, double h, uint32_t fw, uint32_t fh) {
  const PetRect r = scaled(x, y, w, h, fw, fh);
  return Json{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

}  // namespace

int runNew(const std::vector<std::string>& args) {
  std::string dir, name, id;
  uint32_t fw = 256, fh = 256;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--name" && hasValue) name = args[++i];
    else if (a == "--id" && hasValue) id = args[++i];
    else if (a == "--frame" && hasValue) {
      if (!parseFrame(args[++i], fw, fh)) return usageError("--frame wants WIDTHxHEIGHT, each 1 to 2048: " + args[i]);
    } else if (!a.empty() && a[0] != '-' && dir.empty()) dir = a;
    else return usageError("new: unexpected argument: " + a);
  }
  if (dir.empty()) return usageError("new: no folder given");
  std::error_code ec;
  fs::path target = fs::absolute(fs::path(dir), ec).lexically_normal();
  if (!target.has_filename()) target = target.parent_path();  // "my-cat/" names the folder my-cat
  if (fs::exists(target, ec) && (!fs::is_directory(target, ec) || !fs::is_empty(target, ec))) {
    std::fprintf(stderr, "tibbly-pack: %s already exists and is not an empty folder; nothing written\n", dir.c_str());
    return 1;
  }
  const std::string base = target.filename().string();
  if (name.empty()) name = base.empty() ? "My Pet" : base;
  if (id.empty()) id = idFrom(name);

  const auto layout = planAtlas(fw, fh);
  if (!layout) {
    return usageError("frames of " + std::to_string(fw) + "x" + std::to_string(fh) +
                      " are too large for an atlas holding every state (at most 8192 x 8192 and 32,000,000 pixels)");
  }

  // The body card and pointer areas follow the shipped cat's proportions.
  const PetRect body = scaled(40, 40, 432, 456, fw, fh);
  Json display;
  // On-screen heights as the shipped cat's, lowered where a wide frame would not fit the window.
  const double canvas[3] = {144, 176, 208}, heights[3] = {128, 160, 192};
  Json presets = Json::object();
  const char* keys[3] = {"S", "M", "L"};
  for (int i = 0; i < 3; ++i) {
    const double fit = std::floor((canvas[i] - 16) * fh / fw);
    presets[keys[i]] = std::max(1.0, std::min(heights[i], fit));
  }
  display["defaultVisibleHeight"] = presets["M"];
  display["sizePresets"] = presets;
  display["contentBox"] = Json{{"x", 0}, {"y", 0}, {"width", fw}, {"height", fh}};
  display["anchor"] = Json{{"x", std::round(fw / 2.0)}, {"y", body.y + body.height}};
  display["hitbox"] = Json{{"x", body.x}, {"y", body.y}, {"width", body.width}, {"height", body.height}};
  Json zones = Json::array();
  auto zone = [&](const char* zid, const char* shape, Json r) {
    Json z{{"id", zid}, {"shape", shape}};
    for (auto& [k, v] : r.items()) z[k] = v;
    zones.push_back(z);
  };
  zone("tail", "ellipse", rect(42, 340, 128, 136, fw, fh));
  zone("head", "ellipse", rect(148, 46, 216, 148, fw, fh));
  zone("legs", "ellipse", rect(174, 342, 164, 100, fw, fh));
  zone("flank_left", "rect", rect(40, 196, 158, 128, fw, fh));
  zone("flank_right", "rect", rect(314, 196, 158, 128, fw, fh));
  zone("body", "rect", rect(198, 196, 116, 128, fw, fh));
  display["interactionZones"] = zones;

  QImage atlas(static_cast<int>(layout->columns * fw), static_cast<int>(layout->rows * fh), QImage::Format_ARGB32);
  atlas.fill(Qt::transparent);
  Json states = Json::object();
  Json frames = Json::object();
  size_t slot = 0;
  for (size_t s = 0; s < std::size(kTemplates); ++s) {
    const Template& t = kTemplates[s];
    const int count = std::min(t.frames, layout->framesPerState);
    Json names = Json::array();
    for (int k = 0; k < count; ++k, ++slot) {
      const std::string frameName = std::string(t.state) + "_" + std::to_string(k);
      const uint32_t x = static_cast<uint32_t>(slot % layout->columns) * fw;
      const uint32_t y = static_cast<uint32_t>(slot / layout->columns) * fh;
      drawPlaceholderFrame(atlas, QPoint(static_cast<int>(x), static_cast<int>(y)), QSize(static_cast<int>(fw), static_cast<int>(fh)),
                           body, {t.state, static_cast<int>(s), k, count});
      names.push_back(frameName);
      frames[frameName] = Json{{"frame", {{"x", x}, {"y", y}, {"w", fw}, {"h", fh}}},
                               {"rotated", false},
                               {"trimmed", false},
                               {"spriteSourceSize", {{"x", 0}, {"y", 0}, {"w", fw}, {"h", fh}}},
                               {"sourceSize", {{"w", fw}, {"h", fh}}}};
    }
    Json anim{{"frames", names}, {"fps", t.fps}, {"loop", t.loop}};
    if (t.holdMs) anim["holdMs"] = t.holdMs;
    states[t.state] = anim;
  }
  Json manifest{{"schemaVersion", 1},
                {"id", id},
                {"name", name},
                {"author", "Anonymous"},
                {"license", "All rights reserved"},
                {"assets", {{"atlas", "atlas.png"}, {"atlasJson", "atlas.json"}}},
                {"frame", {{"width", fw}, {"height", fh}}},
                {"display", display},
                {"states", states}};
  Json atlasJson{{"frames", frames},
                 {"meta",
                  {{"image", "atlas.png"},
                   {"format", "RGBA8888"},
                   {"size", {{"w", atlas.width()}, {"h", atlas.height()}}},
                   {"scale", "1"}}}};

  // Written beside the target and moved into place once the application's checks pass.
  const fs::path parent = target.parent_path();
  fs::create_directories(parent, ec);
  std::string staging = (parent / (".tibbly-new-XXXXXX")).string();
  if (!mkdtemp(staging.data())) {
    std::fprintf(stderr, "tibbly-pack: unable to create a folder in %s\n", parent.string().c_str());
    return 1;
  }
  auto discard = [&] { fs::remove_all(staging, ec); };
  const mode_t mask = umask(0);
  umask(mask);
  fs::permissions(staging, static_cast<fs::perms>(0777 & ~mask), ec);
  const bool written = writeText(staging + "/pet.json", manifest.dump(2) + "\n") &&
                       writeText(staging + "/atlas.json", atlasJson.dump(1) + "\n") &&
                       atlas.save(QString::fromStdString(staging + "/atlas.png"), "PNG");
  if (!written) {
    discard();
    std::fprintf(stderr, "tibbly-pack: unable to write the package files into %s\n", parent.string().c_str());
    return 1;
  }
  if (auto valid = core::packages::validate_package_files(staging); !valid) {
    discard();
    return refuse(valid.error());
  }
  fs::rename(staging, target, ec);
  if (ec) {
    discard();
    std::fprintf(stderr, "tibbly-pack: unable to create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  std::printf("wrote %s: %zu states, %zu placeholder frames of %ux%u in a %dx%d atlas\n", dir.c_str(),
              std::size(kTemplates), layout->total, fw, fh, atlas.width(), atlas.height());
  if (layout->framesPerState < 12) {
    std::printf("(at most %d frames a state, so that the atlas stays within its limits)\n", layout->framesPerState);
  }
  std::printf("id:   %s\nname: %s\n", id.c_str(), name.c_str());
  std::printf("next: draw over the frames in atlas.png, then\n  tibbly-pack preview %s -o sheet.png\n"
              "  tibbly-pack pack %s -o %s.tibbly\n",
              dir.c_str(), dir.c_str(), id.c_str());
  return 0;
}

}  // namespace tibbly::tools
