#pragma once
// What every tibbly-pack command shares: its help text and how it reports a refusal.
#include <string>

namespace tibbly::tools {

extern const char* const kUsage;

// Prints the message and the help; returns exit status 2.
int usageError(const std::string& message);
// Prints "invalid package: " and the application's message; returns exit status 1.
int refuse(const std::string& message);

}  // namespace tibbly::tools
