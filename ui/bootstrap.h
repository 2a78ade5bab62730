#pragma once
// Builds the UI layer of a window from its route.
#include "shell/bridge/page_context.h"

class QWidget;

namespace tibbly::ui {

QWidget* bootstrapPage(const bridge::PageContext& context);

}  // namespace tibbly::ui
