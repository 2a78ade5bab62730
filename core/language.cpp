#include "core/language.h"

#include <algorithm>

namespace tibbly::core {

Expected<MenuLanguage> language_for_preference(const std::string& preference, const std::string& systemLocale) {
  if (preference == "system") {
    std::string lower = systemLocale;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.rfind("zh", 0) == 0 ? MenuLanguage::Chinese : MenuLanguage::English;
  }
  if (preference == "zh") return MenuLanguage::Chinese;
  if (preference == "en") return MenuLanguage::English;
  return fail("unknown language preference: " + preference);
}

MenuLanguage system_language(platform::SystemInfo& system) {
  return *language_for_preference("system", system.preferredLocale());
}

}  // namespace tibbly::core
