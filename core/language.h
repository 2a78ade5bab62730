#pragma once
#include <string>

#include "format/expected.h"
#include "shell/platform/platform.h"

namespace tibbly::core {

enum class MenuLanguage { Chinese, English };

// "system" follows the locale (anything starting with "zh", any case, is Chinese); "zh" and "en"
// are taken as they are; everything else is refused.
Expected<MenuLanguage> language_for_preference(const std::string& preference, const std::string& systemLocale);
MenuLanguage system_language(platform::SystemInfo& system);

}  // namespace tibbly::core
