#pragma once
// The process entry point of the core.
#include <functional>
#include <string>

#include "shell/bridge/page_context.h"

class QWidget;

namespace tibbly::core {

// Builds the UI layer a window hosts, from its route ("/" the pet, "/settings" the settings).
using PageFactory = std::function<QWidget*(const bridge::PageContext&)>;

// Returns only when the event loop has ended, with the process's exit status.
int run(int argc, char** argv, const PageFactory& bootstrapPage);

}  // namespace tibbly::core
