#include "core/pet_packages/validation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QChar>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "shell/image/png_reader.h"
#include "core/pet_packages/strict_json.h"
#include "format/pet_states.h"
#include "core/pet_packages/file_io.h"
#include "core/pet_packages/system_error.h"

namespace tibbly::core::packages {

namespace {


// Decodes UTF-8 (already validated by the JSON reader) into code points.
std::vector<char32_t> codePoints(const std::string& s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

bool isControl(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool isPrintable(char32_t c) {
  if (isControl(c)) return false;
  switch (QChar::category(static_cast<char32_t>(c))) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return false;
    case QChar::Separator_Space: return c == U' ';
    default: return true;
  }
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool rectInside(const PetRect& r, uint32_t fw, uint32_t fh) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) && r.x >= 0 &&
         r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= static_cast<double>(fw) &&
         r.y + r.height <= static_cast<double>(fh);
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

}  // namespace

bool isValidPetId(const std::string& id) {
  if (id.empty() || id.size() > 64 || id.front() == '-' || id.back() == '-') return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    if (c == '-' && i > 0 && id[i - 1] == '-') return false;
  }
  return true;
}

bool isSupportedStateName(const std::string& name) { return isOneOf(kPetStateNames, name); }

std::string quotedLiteral(const std::string& value) {
  std::string out = "\"";
  for (char32_t c : codePoints(value)) {
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (isPrintable(c)) {
          appendUtf8(out, c);
        } else {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        }
    }
  }
  return out + "\"";
}

std::string formatFloat(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(value);
  return std::string(buf, end);
}

Expected<PetManifest> parseManifest(const std::string& bytes) {
  auto json = parseStrictJson(bytes, manifestShape());
  if (!json) return fail(json.error());
  return petManifestFromJson(*json);
}

Expected<Atlas> parseAtlas(const std::string& bytes) {
  auto json = parseStrictJson(bytes, atlasShape());
  if (!json) return fail(json.error());
  return atlasFromJson(*json);
}

Expected<void> enforce_file_size(const std::string& path, uint64_t largest, const std::string& label) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(label + " is missing or unreadable: " + systemError(errno));
  if (static_cast<uint64_t>(st.st_size) > largest) {
    return fail(label + " is too large: " + std::to_string(st.st_size) + " bytes");
  }
  return {};
}

Expected<void> validate_text(const std::string& value, size_t largest, const std::string& label) {
  const auto cps = codePoints(value);
  const bool ok = !cps.empty() && cps.size() <= largest && std::none_of(cps.begin(), cps.end(), isControl);
  if (!ok) return fail("invalid " + label + ": " + quotedLiteral(value));
  return {};
}

Expected<void> validate_display(const PetDisplay& d, uint32_t fw, uint32_t fh) {
  for (const char* key : {"S", "M", "L"}) {
    if (!d.sizePresets.count(key)) return fail(std::string("display sizePresets.") + key + " is missing");
  }
  auto inRange = [](double v) { return std::isfinite(v) && v >= 1 && v <= 512; };
  if (!inRange(d.defaultVisibleHeight)) {
    return fail("invalid display defaultVisibleHeight: " + formatFloat(d.defaultVisibleHeight));
  }
  for (const char* key : {"S", "M", "L"}) {
    const double v = d.sizePresets.at(key);
    if (!inRange(v)) return fail(std::string("invalid display sizePresets.") + key + ": " + formatFloat(v));
  }
  if (d.sizePresets.size() != 3) return fail("display sizePresets must contain only S, M and L");
  if (!rectInside(d.contentBox, fw, fh)) return fail("display contentBox is outside frame");
  if (!rectInside(d.hitbox, fw, fh)) return fail("display hitbox is outside frame");
  const PetPoint& a = d.anchor;
  if (!(std::isfinite(a.x) && std::isfinite(a.y) && a.x >= 0 && a.y >= 0 && a.x <= static_cast<double>(fw) &&
        a.y <= static_cast<double>(fh))) {
    return fail("display anchor is outside frame");
  }
  if (d.interactionZones) {
    for (const auto& zone : *d.interactionZones) {
      if (auto r = validate_interaction_zone(zone, fw, fh); !r) return r;
    }
  }
  return {};
}

Expected<void> validate_interaction_zone(const PetInteractionZone& z, uint32_t fw, uint32_t fh) {
  if (!isOneOf(kInteractionZoneIds, z.id)) {
    return fail("invalid interaction zone id: " + z.id);
  }
  if (z.shape != "rect" && z.shape != "ellipse") return fail("invalid interaction zone shape: " + z.shape);
  if (!rectInside({z.x, z.y, z.width, z.height}, fw, fh)) return fail("interaction zone " + z.id + " is outside frame");
  return {};
}

Expected<void> validate_atlas(const PetManifest& m, const Atlas& atlas, uint32_t iw, uint32_t ih) {
  if (atlas.frames.empty()) return fail("atlas.json has no frames");
  for (const auto& [name, f] : atlas.frames) {
    if (f.rotated) return fail("atlas frame " + name + " is rotated");
    if (f.trimmed) return fail("atlas frame " + name + " is trimmed");
    if (f.frame.w != m.frame.width || f.frame.h != m.frame.height) {
      return fail("atlas frame " + name + " has size " + std::to_string(f.frame.w) + "x" + std::to_string(f.frame.h) +
                  ", expected " + std::to_string(m.frame.width) + "x" + std::to_string(m.frame.height));
    }
    // Sums in 64 bits: one beyond the 32-bit range is outside as well.
    if (uint64_t{f.frame.x} + f.frame.w > iw || uint64_t{f.frame.y} + f.frame.h > ih) {
      return fail("atlas frame " + name + " is outside atlas image");
    }
  }
  std::set<std::string> used;
  for (const auto& [state, animation] : m.states) used.insert(animation.frames.begin(), animation.frames.end());
  for (const auto& name : used) {
    if (!atlas.frames.count(name)) return fail("missing atlas frame: " + name);
  }
  return {};
}

Expected<void> validate_manifest(const PetManifest& m) {
  if (m.schemaVersion != 1) return fail("unsupported pet schema version: " + std::to_string(m.schemaVersion));
  if (!isValidPetId(m.id)) return fail("invalid pet id: " + m.id);
  if (m.id == kReservedPetId) return fail("reserved pet id: " + m.id);
  if (auto r = validate_text(m.name, 80, "name"); !r) return fail(r.error());
  if (auto r = validate_text(m.author, 120, "author"); !r) return fail(r.error());
  if (auto r = validate_text(m.license, 120, "license"); !r) return fail(r.error());
  if (m.assets.atlas != "atlas.png" || m.assets.atlasJson != "atlas.json") {
    return fail("pet assets must be atlas.png and atlas.json");
  }
  if (m.frame.width < 1 || m.frame.width > 2048 || m.frame.height < 1 || m.frame.height > 2048) {
    return fail("invalid frame size: " + std::to_string(m.frame.width) + "x" + std::to_string(m.frame.height));
  }
  if (auto r = validate_display(m.display, m.frame.width, m.frame.height); !r) return fail(r.error());
  if (!m.states.count("idle")) return fail("pet manifest must provide idle state");
  for (const auto& [name, a] : m.states) {
    if (!isSupportedStateName(name)) return fail("unsupported pet state: " + name);
    if (a.frames.empty() || a.frames.size() > 256) return fail("invalid frame count for state " + name);
    if (!std::isfinite(a.fps) || a.fps < 0.1 || a.fps > 60) {
      return fail("invalid fps for state " + name + ": " + formatFloat(a.fps));
    }
    const bool limitsOk = (!a.holdMs || *a.holdMs <= 3600000) && (!a.cooldownMs || *a.cooldownMs <= 3600000) &&
                          (!a.priority || *a.priority <= 1000) &&
                          (!a.weight || (std::isfinite(*a.weight) && *a.weight >= 0 && *a.weight <= 1000));
    if (!limitsOk) return fail("invalid animation limits for state " + name);
    for (const auto& frame : a.frames) {
      if (auto r = validate_text(frame, 128, "frame name"); !r) return fail(r.error());
    }
  }
  return {};
}

Expected<PetManifest> validate_package_files(const std::string& dir, bool decodeAtlas) {
  const std::string petPath = dir + "/pet.json", atlasJsonPath = dir + "/atlas.json", pngPath = dir + "/atlas.png";
  if (auto r = enforce_file_size(petPath, kPetJsonLimit, "pet.json"); !r) return fail(r.error());
  if (auto r = enforce_file_size(atlasJsonPath, kAtlasJsonLimit, "atlas.json"); !r) return fail(r.error());
  if (auto r = enforce_file_size(pngPath, kAtlasPngLimit, "atlas.png"); !r) return fail(r.error());

  auto petBytes = readFileBounded(petPath, kPetJsonLimit);
  if (!petBytes) return fail("unable to read pet.json: " + petBytes.error());
  auto parsed = parseManifest(*petBytes);
  if (!parsed) return fail("invalid pet.json: " + parsed.error());
  const PetManifest& m = *parsed;
  if (auto r = validate_manifest(m); !r) return fail(r.error());

  auto atlasBytes = readFileBounded(atlasJsonPath, kAtlasJsonLimit);
  if (!atlasBytes) return fail("unable to read atlas.json: " + atlasBytes.error());
  auto atlas = parseAtlas(*atlasBytes);
  if (!atlas) return fail("invalid atlas.json: " + atlas.error());

  auto pngFd = openRegularForReading(pngPath);
  if (!pngFd) return fail("unable to open atlas.png: " + pngFd.error());
  std::unique_ptr<std::FILE, FileCloser> png(::fdopen(*pngFd, "rb"));
  if (!png) {
    const int err = errno;
    ::close(*pngFd);
    return fail("unable to open atlas.png: " + systemError(err));
  }
  unsigned char head[16] = {0};
  const size_t got = std::fread(head, 1, sizeof head, png.get());
  if (std::ferror(png.get())) return fail("unable to inspect atlas.png: " + systemError(errno));
  const std::string format = image::imageFormatFromSignature(head, got);
  if (!format.empty() && format != "PNG") return fail("atlas.png is not a PNG image");
  std::rewind(png.get());

  // Never more than the size limit, even from a file that grows while it is decoded.
  uint64_t consumed = 0;
  image::PngReader reader([&](void* buffer, size_t n) -> size_t {
    if (consumed + n > kAtlasPngLimit) return 0;
    const size_t r = std::fread(buffer, 1, n, png.get());
    consumed += r;
    return r;
  });
  auto size = reader.readHeader();
  if (!size) return fail("invalid atlas.png: " + size.error());
  if (size->width > 8192 || size->height > 8192 || uint64_t{size->width} * size->height > 32000000) {
    return fail("atlas.png dimensions " + std::to_string(size->width) + "x" + std::to_string(size->height) +
                " exceed limits");
  }
  if (decodeAtlas) {
    if (auto r = reader.decodeRest(); !r) return fail("invalid atlas.png: " + r.error());
  }

  if (auto r = validate_atlas(m, *atlas, size->width, size->height); !r) return fail(r.error());
  return m;
}

}  // namespace tibbly::core::packages
