#pragma once
// Typed command arguments, decoded and checked before a command runs.
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "format/json.h"
#include "format/expected.h"

namespace tibbly::bridge {

enum class ArgType { I32, U32, Bool, String };

struct ArgSpec {
  std::string name;
  ArgType type;
};

// The decoded arguments a handler receives; every declared argument is present with its type.
class Arguments {
 public:
  using Value = std::variant<int32_t, uint32_t, bool, std::string>;

  int32_t i32(const std::string& name) const { return std::get<int32_t>(values_.at(name)); }
  uint32_t u32(const std::string& name) const { return std::get<uint32_t>(values_.at(name)); }
  bool boolean(const std::string& name) const { return std::get<bool>(values_.at(name)); }
  const std::string& string(const std::string& name) const { return std::get<std::string>(values_.at(name)); }

  void set(const std::string& name, Value v) { values_[name] = std::move(v); }

 private:
  std::map<std::string, Value> values_;
};

// Reads each declared argument by name from the call's argument object. Extra members are ignored.
Expected<Arguments> decodeArguments(const std::string& command, const std::vector<ArgSpec>& specs, const Json& args);

}  // namespace tibbly::bridge
