#include "tools/pack_preview.h"

#include <cstdio>
#include <filesystem>

#include "format/pet_states.h"
#include "tools/contact_sheet.h"
#include "tools/pack_cli.h"
#include "tools/pack_source.h"
#include "tools/state_animation.h"

namespace tibbly::tools {

namespace {

bool savePng(const QImage& image, const std::string& path) {
  // Through a partial file, so a failed write never leaves a truncated image under the name.
  const std::string partial = path + ".partial";
  if (!image.save(QString::fromStdString(partial), "PNG")) {
    std::remove(partial.c_str());
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  if (ec) std::remove(partial.c_str());
  return !ec;
}

}  // namespace

int runPreview(const std::vector<std::string>& args) {
  std::string source, out, state, gif;
  bool list = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "-o" && hasValue) out = args[++i];
    else if (a == "--state" && hasValue) state = args[++i];
    else if (a == "--gif" && hasValue) gif = args[++i];
    else if (a == "--list") list = true;
    else if (!a.empty() && a[0] != '-' && source.empty()) source = a;
    else return usageError("preview: unexpected argument: " + a);
  }
  if (source.empty()) return usageError("preview: no package given");
  if (out.empty() && gif.empty()) return usageError("preview: give -o OUT.png, --state NAME --gif OUT.gif, or both");
  if (state.empty() != gif.empty()) return usageError("preview: --state and --gif go together");
  if (!state.empty() && !isOneOf(kPetStateNames, state)) return usageError("preview: unknown state: " + state);

  auto src = openPreviewSource(source);
  if (!src) {
    std::fprintf(stderr, "%s\n", src.error().c_str());
    return 1;
  }
  if (!out.empty()) {
    auto sheet = renderContactSheet(*src);
    if (!sheet) {
      std::fprintf(stderr, "%s\n", sheet.error().c_str());
      return 1;
    }
    if (!savePng(sheet->image, out)) {
      std::fprintf(stderr, "tibbly-pack: unable to write %s\n", out.c_str());
      return 1;
    }
    std::printf("wrote %s: %dx%d, %zu state rows\n", out.c_str(), sheet->image.width(), sheet->image.height(),
                sheet->rows.size());
    if (list) {
      for (const SheetRow& r : sheet->rows) {
        std::printf("row %s top=%d height=%d plays=%s frames=%d first=%d,%d\n", r.state.c_str(), r.top, r.height,
                    r.plays.c_str(), r.cells, r.firstCell.x(), r.firstCell.y());
      }
    }
  }
  if (!gif.empty()) {
    auto anim = renderStateAnimation(*src, state);
    if (!anim) {
      std::fprintf(stderr, "%s\n", anim.error().c_str());
      return 1;
    }
    if (auto r = writeGif(gif, anim->frames, anim->loop); !r) {
      std::fprintf(stderr, "tibbly-pack: %s\n", r.error().c_str());
      return 1;
    }
    if (anim->plays != state) std::printf("%s is not in this package: it plays %s\n", state.c_str(), anim->plays.c_str());
    std::string delays;
    for (const GifFrame& f : anim->frames) delays += (delays.empty() ? "" : " ") + std::to_string(f.delayCs);
    std::printf("wrote %s: %s, %zu frames, delays %s (1/100 s), %s\n", gif.c_str(), anim->plays.c_str(),
                anim->frames.size(), delays.c_str(), anim->loop ? "looping" : "played once");
  }
  return 0;
}

}  // namespace tibbly::tools
