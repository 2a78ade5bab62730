#include "shell/bridge/arguments.h"

#include <cmath>
#include <limits>

namespace tibbly::bridge {

namespace {

const char* typeName(ArgType t) {
  switch (t) {
    case ArgType::I32: return "a signed 32-bit integer";
    case ArgType::U32: return "an unsigned 32-bit integer";
    case ArgType::Bool: return "a boolean";
    case ArgType::String: return "a string";
  }
  return "?";
}

// An integral JSON number in [lo, hi]. Floats count only when they carry no fraction and were
// written without one: 10.0 arrives from JSON text as a float, 10.5 never passes.
bool integralIn(const Json& v, int64_t lo, int64_t hi, int64_t& out) {
  if (v.is_number_integer()) {
    if (v.is_number_unsigned()) {
      uint64_t u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(hi)) return false;
      out = static_cast<int64_t>(u);
    } else {
      out = v.get<int64_t>();
    }
    return out >= lo && out <= hi;
  }
  return false;
}

}  // namespace

Expected<Arguments> decodeArguments(const std::string& command, const std::vector<ArgSpec>& specs, const Json& args) {
  Arguments out;
  for (const auto& arg : specs) {
    auto bad = [&](const std::string& why) {
      return fail("invalid args `" + arg.name + "` for command `" + command + "`: " + why);
    };
    if (!args.is_object() || !args.contains(arg.name)) {
      return bad("command " + command + " missing required key " + arg.name);
    }
    const Json& v = args.at(arg.name);
    const std::string expected = std::string("expected ") + typeName(arg.type) + ", got " + v.dump();
    switch (arg.type) {
      case ArgType::I32: {
        int64_t n;
        if (!integralIn(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), n)) {
          return bad(expected);
        }
        out.set(arg.name, static_cast<int32_t>(n));
        break;
      }
      case ArgType::U32: {
        int64_t n;
        if (!integralIn(v, 0, std::numeric_limits<uint32_t>::max(), n)) return bad(expected);
        out.set(arg.name, static_cast<uint32_t>(n));
        break;
      }
      case ArgType::Bool:
        if (!v.is_boolean()) return bad(expected);
        out.set(arg.name, v.get<bool>());
        break;
      case ArgType::String:
        if (!v.is_string()) return bad(expected);
        out.set(arg.name, v.get<std::string>());
        break;
    }
  }
  return out;
}

}  // namespace tibbly::bridge
