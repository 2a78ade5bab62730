#pragma once
// The tray menu and the application menu, their actions, and switching their language.
#include <string>

#include "core/context.h"
#include "core/language.h"
#include "shell/platform/platform.h"

namespace tibbly::core {

inline constexpr const char* kTrayId = "tray";

platform::Menu build_tray_menu(MenuLanguage language);
platform::Menu build_app_menu_for_language(MenuLanguage language);

void handle_menu_id(Context& ctx, const std::string& id);

// The tray icon with its menu in the system language; a left click toggles the pet.
Expected<void> setup_tray(Context& ctx);
// Installs the application menu in the system language (before the windows exist).
Expected<void> install_app_menu(Context& ctx, MenuLanguage language);

Expected<void> set_app_language(Context& ctx, const std::string& preference);

// Left click on the tray icon: hide a visible pet, otherwise show and focus it.
void toggle_pet_from_tray(Context& ctx);

}  // namespace tibbly::core
