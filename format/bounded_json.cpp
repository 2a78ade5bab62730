#include "format/bounded_json.h"

#include <set>
#include <vector>

namespace tibbly {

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

// Where the first bracket beyond `maxDepth` sits, as the parser words places (line, column from 1).
std::string placeOfDepth(std::string_view bytes, size_t maxDepth) {
  size_t depth = 0, line = 1, column = 0;
  bool inString = false, escaped = false;
  for (const char c : bytes) {
    ++column;
    if (c == '\n') {
      ++line;
      column = 0;
    }
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > maxDepth) break;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Builds only the values the shape keeps; everything else is counted through and dropped.
template <typename J>
class ShapedBuilder {
 public:
  using string_t = typename J::string_t;
  using binary_t = typename J::binary_t;

  ShapedBuilder(std::string_view bytes, const JsonShape& root, size_t maxDepth)
      : bytes_(bytes), root_(root), maxDepth_(maxDepth) {}

  J result;
  std::string error;

  bool null() { return leaf(nullptr); }
  bool boolean(bool v) { return leaf(v); }
  bool number_integer(typename J::number_integer_t v) { return leaf(v); }
  bool number_unsigned(typename J::number_unsigned_t v) { return leaf(v); }
  bool number_float(typename J::number_float_t v, const string_t&) { return leaf(v); }
  bool string(string_t& v) { return leaf(std::move(v)); }
  bool binary(binary_t& v) { return leaf(J::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(J::object()); }
  bool start_array(std::size_t) { return open(J::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& k) {
    if (skipping_ > 0) return true;
    Open& top = stack_.back();
    if (top.shape->kind == Kind::Record && top.shape->fields.count(k) && !top.seen.insert(k).second) {
      error = "duplicate field `" + k + "`";
      return false;
    }
    key_ = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." -> from "parse error".
    if (auto pos = what.find("] "); pos != std::string::npos) what = what.substr(pos + 2);
    error = std::move(what);
    return false;
  }

 private:
  struct Open {
    J* node;
    const JsonShape* shape;
    std::set<std::string> seen;
  };

  const JsonShape* childShape() const {
    if (stack_.empty()) return &root_;
    const JsonShape* parent = stack_.back().shape;
    switch (parent->kind) {
      case Kind::Any: return parent;
      case Kind::Record: {
        auto it = parent->fields.find(key_);
        return it == parent->fields.end() ? nullptr : it->second;
      }
      case Kind::Map:
      case Kind::List: return parent->element;
      case Kind::Leaf: return nullptr;
    }
    return nullptr;
  }

  // The slot for the value that arrives now, or null when nobody reads it.
  J* slot(const JsonShape*& shape) {
    shape = childShape();
    if (!shape) return nullptr;
    if (stack_.empty()) return &result;
    J& parent = *stack_.back().node;
    if (parent.is_array()) {
      parent.push_back(nullptr);
      return &parent.back();
    }
    return &parent[key_];
  }

  template <typename V>
  bool leaf(V&& v) {
    if (skipping_ > 0) return true;
    const JsonShape* shape = nullptr;
    if (J* s = slot(shape)) *s = J(std::forward<V>(v));
    return true;
  }

  bool open(J empty) {
    if (++depth_ > maxDepth_) {
      error = "parse error at " + placeOfDepth(bytes_, maxDepth_) + ": nesting deeper than " +
              std::to_string(maxDepth_) + " levels";
      return false;
    }
    if (skipping_ > 0) {
      ++skipping_;
      return true;
    }
    const JsonShape* shape = nullptr;
    J* s = slot(shape);
    if (!s) {
      skipping_ = 1;
      return true;
    }
    *s = std::move(empty);
    stack_.push_back({s, shape, {}});
    return true;
  }

  bool close() {
    --depth_;
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    stack_.pop_back();
    return true;
  }

  std::string_view bytes_;
  const JsonShape& root_;
  size_t maxDepth_;
  size_t depth_ = 0;
  size_t skipping_ = 0;  // depth inside a value nobody reads
  std::vector<Open> stack_;
  std::string key_;
};

template <typename J>
Expected<J> parseShaped(std::string_view bytes, const JsonShape& shape, size_t maxDepth) {
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
    return fail("byte-order mark is not allowed at line 1 column 1");
  }
  ShapedBuilder<J> builder(bytes, shape, maxDepth);
  bool ok = false;
  try {
    ok = J::sax_parse(bytes.begin(), bytes.end(), &builder, nlohmann::json::input_format_t::json,
                      /*strict=*/true, /*ignore_comments=*/false);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  if (!ok) return fail(builder.error.empty() ? "parse error" : builder.error);
  return std::move(builder.result);
}

}  // namespace

const JsonShape& anyShape() {
  static const JsonShape any = [] {
    JsonShape s;
    s.kind = Kind::Any;
    return s;
  }();
  return any;
}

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

Expected<nlohmann::json> parseBoundedJson(std::string_view bytes, const JsonShape& shape, size_t maxDepth) {
  return parseShaped<nlohmann::json>(bytes, shape, maxDepth);
}

Expected<Json> parseBoundedOrderedJson(std::string_view bytes, const JsonShape& shape, size_t maxDepth) {
  return parseShaped<Json>(bytes, shape, maxDepth);
}

}  // namespace tibbly
