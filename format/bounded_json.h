#pragma once
// A JSON reader for files that come from outside: nesting is bounded (a few kilobytes of brackets
// must not become gigabytes of tree), and only what the document's shape says someone reads is
// built; unknown keys and their subtrees are checked for syntax and dropped as they stream past.
// Strict like the package format wants: no byte-order mark, comments or trailing commas, nothing
// after the value, and a record that repeats one of its own keys is an error, while maps (and keys
// a record does not know) keep the last value.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "format/expected.h"
#include "format/json.h"

namespace tibbly {

inline constexpr size_t kMaxJsonDepth = 64;

// Which objects are records (with known keys), maps, or lists, below a document's root. `Any`
// keeps every value below it, in any form.
struct JsonShape {
  enum class Kind { Record, Map, List, Leaf, Any };
  Kind kind = Kind::Leaf;
  std::map<std::string, const JsonShape*> fields;  // Record
  const JsonShape* element = nullptr;              // Map values, List elements
};

const JsonShape& manifestShape();
const JsonShape& atlasShape();
const JsonShape& anyShape();

// Errors read like the parser's own: "parse error at line 1, column 65: nesting deeper than 64
// levels", "duplicate field `id`".
Expected<nlohmann::json> parseBoundedJson(std::string_view bytes, const JsonShape& shape = anyShape(),
                                          size_t maxDepth = kMaxJsonDepth);
Expected<Json> parseBoundedOrderedJson(std::string_view bytes, const JsonShape& shape = anyShape(),
                                       size_t maxDepth = kMaxJsonDepth);

}  // namespace tibbly
