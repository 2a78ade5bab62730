#pragma once
// The operating system's description of a failed file operation, as package messages show it:
// "No such file or directory (os error 2)".
#include <cstring>
#include <string>
#include <system_error>

namespace tibbly::core::packages {

inline std::string systemError(int err) {
  return std::strerror(err) + std::string(" (os error ") + std::to_string(err) + ")";
}
inline std::string systemError(const std::error_code& ec) { return systemError(ec.value()); }

}  // namespace tibbly::core::packages
