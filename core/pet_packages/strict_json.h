#pragma once
// Strict JSON for package files: no byte-order mark, comments or trailing commas, nothing after
// the value, and a record that repeats one of its own keys is an error, while maps (and keys a
// record does not know) keep the last value.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "format/expected.h"

namespace tibbly::core::packages {

// Which objects are records (with known keys), maps, or lists, below a document's root.
struct JsonShape {
  enum class Kind { Record, Map, List, Leaf };
  Kind kind = Kind::Leaf;
  std::map<std::string, const JsonShape*> fields;  // Record
  const JsonShape* element = nullptr;              // Map values, List elements
};

const JsonShape& manifestShape();
const JsonShape& atlasShape();

// Keys of the result are in byte order (nlohmann::json keeps a std::map).
Expected<nlohmann::json> parseStrictJson(std::string_view bytes, const JsonShape& shape);

}  // namespace tibbly::core::packages
