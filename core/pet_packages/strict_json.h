#pragma once
// Strict JSON for package files: the bounded reader of format/, which both sides share.
#include <string_view>

#include <nlohmann/json.hpp>

#include "format/bounded_json.h"
#include "format/expected.h"

namespace tibbly::core::packages {

using tibbly::atlasShape;
using tibbly::JsonShape;
using tibbly::manifestShape;

// Keys of the result are in byte order (nlohmann::json keeps a std::map).
inline Expected<nlohmann::json> parseStrictJson(std::string_view bytes, const JsonShape& shape) {
  return parseBoundedJson(bytes, shape);
}

}  // namespace tibbly::core::packages
