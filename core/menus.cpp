#include "core/menus.h"

#include <QLoggingCategory>

#include "core/visibility.h"
#include "tibbly/identity.h"

Q_LOGGING_CATEGORY(lcMenus, "tibbly.menus")

namespace tibbly::core {

namespace {

struct Entry {
  const char* id;
  const char* zh;
  const char* en;
};

platform::Menu build(const char* title, std::initializer_list<Entry> entries, MenuLanguage language) {
  platform::Menu menu{title, {}};
  for (const auto& e : entries) {
    menu.items.push_back({e.id, language == MenuLanguage::Chinese ? e.zh : e.en});
  }
  return menu;
}

}  // namespace

platform::Menu build_tray_menu(MenuLanguage language) {
  return build("", {{"show", "显示宠物", "Show Pet"},
                    {"hide", "隐藏宠物", "Hide Pet"},
                    {"settings", "设置", "Settings"},
                    {"website", "访问官网", "Visit Website"},
                    {"check_update", "升级", "Check for Updates"},
                    {"quit", "退出", "Quit"}},
               language);
}

platform::Menu build_app_menu_for_language(MenuLanguage language) {
  return build(identity::kProductName,
               {{"settings", "设置...", "Settings..."},
                {"show", "显示宠物", "Show Pet"},
                {"hide", "隐藏宠物", "Hide Pet"},
                {"website", "访问官网", "Visit Website"},
                {"check_update", "升级...", "Check for Updates..."},
                {"", "", ""},
                {"quit", "退出 Tibbly", "Quit Tibbly"}},
               language);
}

void handle_menu_id(Context& ctx, const std::string& id) {
  qCDebug(lcMenus) << "menu item" << id.c_str();
  if (id == "settings") {
    focus_settings_window(ctx.platform);
  } else if (id == "check_update") {
    focus_settings_window(ctx.platform);
    if (ctx.platform.windows->window("settings")) ctx.bridge.events().broadcast("trigger-check-update", nullptr);
  } else if (id == "show") {
    show_window(ctx.platform, "main");
  } else if (id == "hide") {
    hide_window(ctx.platform, "main");
  } else if (id == "website") {
    if (auto r = ctx.platform.opener->openUrl(identity::kWebsiteUrl); !r) {
      qCWarning(lcMenus) << "unable to open web site:" << r.error().c_str();
    }
  } else if (id == "quit") {
    ctx.platform.lifecycle->exit(0);
  }
}

void toggle_pet_from_tray(Context& ctx) {
  platform::Window* pet = ctx.platform.windows->window("main");
  if (!pet) return;
  auto visible = pet->isVisible();
  if (visible && *visible) {
    (void)pet->hide();
  } else {
    (void)pet->show();
    (void)pet->focus();
  }
}

Expected<void> setup_tray(Context& ctx) {
  const MenuLanguage language = system_language(*ctx.platform.system);
  return ctx.platform.tray->create(
      kTrayId, build_tray_menu(language), [&ctx](const std::string& id) { handle_menu_id(ctx, id); },
      [&ctx] { toggle_pet_from_tray(ctx); });
}

Expected<void> install_app_menu(Context& ctx, MenuLanguage language) {
  return ctx.platform.appMenu->install(build_app_menu_for_language(language),
                                       [&ctx](const std::string& id) { handle_menu_id(ctx, id); });
}

Expected<void> set_app_language(Context& ctx, const std::string& preference) {
  auto language = language_for_preference(preference, ctx.platform.system->preferredLocale());
  if (!language) return fail(language.error());
  if (auto r = install_app_menu(ctx, *language); !r) return r;
  if (!ctx.platform.tray->exists(kTrayId)) return {};
  return ctx.platform.tray->setMenu(kTrayId, build_tray_menu(*language));
}

}  // namespace tibbly::core
