#include "core/pet_packages/strict_json.h"

#include <set>
#include <stdexcept>
#include <vector>

namespace tibbly::core::packages {

namespace {

using Kind = JsonShape::Kind;

JsonShape leaf() { return JsonShape{}; }

JsonShape record(std::map<std::string, const JsonShape*> fields) {
  JsonShape s;
  s.kind = Kind::Record;
  s.fields = std::move(fields);
  return s;
}

JsonShape container(Kind kind, const JsonShape* element) {
  JsonShape s;
  s.kind = kind;
  s.element = element;
  return s;
}

struct DuplicateKey : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

const JsonShape& manifestShape() {
  static const JsonShape value = leaf();
  static const JsonShape rect = record({{"x", &value}, {"y", &value}, {"width", &value}, {"height", &value}});
  static const JsonShape point = record({{"x", &value}, {"y", &value}});
  static const JsonShape zone = record(
      {{"id", &value}, {"shape", &value}, {"x", &value}, {"y", &value}, {"width", &value}, {"height", &value}});
  static const JsonShape zones = container(Kind::List, &zone);
  static const JsonShape presets = container(Kind::Map, &value);
  static const JsonShape display = record({{"defaultVisibleHeight", &value},
                                           {"sizePresets", &presets},
                                           {"contentBox", &rect},
                                           {"anchor", &point},
                                           {"hitbox", &rect},
                                           {"interactionZones", &zones}});
  static const JsonShape frames = container(Kind::List, &value);
  static const JsonShape animation = record({{"frames", &frames},
                                             {"fps", &value},
                                             {"loop", &value},
                                             {"holdMs", &value},
                                             {"priority", &value},
                                             {"cooldownMs", &value},
                                             {"weight", &value}});
  static const JsonShape states = container(Kind::Map, &animation);
  static const JsonShape assets = record({{"atlas", &value}, {"atlasJson", &value}});
  static const JsonShape frame = record({{"width", &value}, {"height", &value}});
  static const JsonShape manifest = record({{"schemaVersion", &value},
                                            {"id", &value},
                                            {"name", &value},
                                            {"author", &value},
                                            {"license", &value},
                                            {"assets", &assets},
                                            {"frame", &frame},
                                            {"display", &display},
                                            {"states", &states}});
  return manifest;
}

const JsonShape& atlasShape() {
  static const JsonShape value = leaf();
  static const JsonShape rect = record({{"x", &value}, {"y", &value}, {"w", &value}, {"h", &value}});
  static const JsonShape frame = record({{"frame", &rect}, {"rotated", &value}, {"trimmed", &value}});
  static const JsonShape frames = container(Kind::Map, &frame);
  static const JsonShape atlas = record({{"frames", &frames}});
  return atlas;
}

Expected<nlohmann::json> parseStrictJson(std::string_view bytes, const JsonShape& root) {
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
    return fail("byte-order mark is not allowed at line 1 column 1");
  }
  // One frame per open object or array: its shape (null inside values nobody reads) and, for
  // records, the known keys already seen.
  struct Frame {
    const JsonShape* shape;
    std::set<std::string> seen;
  };
  std::vector<Frame> stack;
  std::string lastKey;
  auto childShape = [&]() -> const JsonShape* {
    if (stack.empty()) return &root;
    const JsonShape* parent = stack.back().shape;
    if (!parent) return nullptr;
    switch (parent->kind) {
      case Kind::Record: {
        auto it = parent->fields.find(lastKey);
        return it == parent->fields.end() ? nullptr : it->second;
      }
      case Kind::Map:
      case Kind::List: return parent->element;
      case Kind::Leaf: return nullptr;
    }
    return nullptr;
  };
  nlohmann::json::parser_callback_t callback = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    switch (event) {
      case E::object_start:
      case E::array_start: stack.push_back({childShape(), {}}); break;
      case E::object_end:
      case E::array_end:
        if (!stack.empty()) stack.pop_back();
        break;
      case E::key: {
        lastKey = parsed.get<std::string>();
        Frame& top = stack.back();
        if (top.shape && top.shape->kind == Kind::Record && top.shape->fields.count(lastKey) &&
            !top.seen.insert(lastKey).second) {
          throw DuplicateKey("duplicate field `" + lastKey + "`");
        }
        break;
      }
      case E::value: break;
    }
    return true;
  };
  try {
    return nlohmann::json::parse(bytes.begin(), bytes.end(), callback, /*allow_exceptions=*/true,
                                 /*ignore_comments=*/false);
  } catch (const DuplicateKey& e) {
    return fail(e.what());
  } catch (const nlohmann::json::exception& e) {
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." -> from "parse error".
    if (auto pos = what.find("] "); pos != std::string::npos) what = what.substr(pos + 2);
    return fail(what);
  }
}

}  // namespace tibbly::core::packages
