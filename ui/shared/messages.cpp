#include "ui/shared/messages.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>

namespace tibbly::ui {

const std::vector<MessageRow>& messageRows() {
  static const std::vector<MessageRow> rows = {
    {"tease_mode", "🎯 逗猫模式", "🎯 Tease Mode"},
    {"feed", "🐟 喂食", "🐟 Feed"},
    {"settings_title", "Tibbly 设置", "Tibbly Settings"},
    {"language_title", "语言", "Language"},
    {"language_system", "跟随系统", "System"},
    {"language_zh", "简体中文", "简体中文"},
    {"language_en", "English", "English"},
    {"onboarding_title", "先看看猫，再决定是否授权", "Look First, Decide Later"},
    {"onboarding_desc", "不授权时，猫仍然可以散步、睡觉和拖拽。授权 macOS 辅助功能与输入监控后，才会解锁打字和鼠标点击联动。", "Without permission, the cat can still walk, sleep, and be dragged. Grant Accessibility and Input Monitoring to unlock typing and click reactions."},
    {"onboarding_desc_windows", "猫会在桌面散步、睡觉并回应你的键盘和鼠标操作，无需额外授权。", "The cat walks, sleeps, and reacts to keyboard and mouse activity without additional permissions."},
    {"got_it", "我知道了", "Got It"},
    {"later", "稍后再说", "Later"},
    {"settings_size", "宠物大小", "Pet Size"},
    {"settings_size_s", "小", "S"},
    {"settings_size_m", "中", "M"},
    {"settings_size_l", "大", "L"},
    {"settings_autostart", "开机自启", "Launch at Login"},
    {"settings_keyboard", "键鼠联动", "Keyboard & Mouse"},
    {"device_active", "已收到系统键鼠事件，联动可用。", "Events received. Reactions active."},
    {"keyboard_waiting", "等待系统键鼠事件。若打字没有反应，请检查 macOS 辅助功能与输入监控权限。", "Waiting for events. If typing has no effect, check macOS Accessibility and Input Monitoring."},
    {"device_unavailable", "暂未获得系统键鼠权限。猫仍可散步、睡觉和拖拽。", "No permissions yet. The cat can still walk, sleep, and be dragged."},
    {"diag_listening_yes", "已启动", "active"},
    {"diag_listening_no", "未启动", "inactive"},
    {"diag_none", "无", "—"},
    {"open_accessibility", "打开「辅助功能」设置", "Open Accessibility Settings"},
    {"open_input_monitoring", "打开「输入监控」设置", "Open Input Monitoring Settings"},
    {"keyboard_reinstall_tip", "授权后请重启 Tibbly。覆盖安装新版本后若键盘失效，先在两个面板删除旧 Tibbly 条目，再重新添加 `/Applications/Tibbly.app`。", "After granting permission, restart Tibbly. If keyboard stops working after reinstall, remove the old Tibbly entry from both panels and re-add `/Applications/Tibbly.app`."},
    {"keyboard_waiting_windows", "等待系统键鼠事件。若长时间没有反应，请重启 Tibbly。", "Waiting for keyboard and mouse events. Restart Tibbly if it remains inactive."},
    {"device_unavailable_windows", "键鼠监听暂不可用。猫仍可散步、睡觉和拖拽。", "Keyboard and mouse listening is unavailable. The cat can still walk, sleep, and be dragged."},
    {"keyboard_reinstall_tip_windows", "Windows 无需额外授予键鼠权限；覆盖安装后若联动失效，请重启 Tibbly。", "Windows requires no additional keyboard or mouse permission. Restart Tibbly if reactions stop after reinstalling."},
    {"keyboard_mouse_ok_kbd_zero_windows", "鼠标事件已进入程序，但键盘计数仍为 0。请重启 Tibbly；若仍无效，请提交诊断信息。", "Mouse events are arriving, but the keyboard count is still 0. Restart Tibbly and provide the diagnostics if it continues."},
    // Linux (X11) variants of the texts above: the listener needs no permission there either.
    {"onboarding_desc_linux", "猫会在桌面散步、睡觉并回应你的键盘和鼠标操作，无需额外授权。", "The cat walks, sleeps, and reacts to keyboard and mouse activity without additional permissions."},
    {"keyboard_waiting_linux", "等待系统键鼠事件。若长时间没有反应，请重启 Tibbly。", "Waiting for keyboard and mouse events. Restart Tibbly if it remains inactive."},
    {"device_unavailable_linux", "键鼠监听暂不可用。猫仍可散步、睡觉和拖拽。", "Keyboard and mouse listening is unavailable. The cat can still walk, sleep, and be dragged."},
    {"keyboard_reinstall_tip_linux", "X11 无需额外授予键鼠权限；覆盖安装后若联动失效，请重启 Tibbly。", "X11 requires no additional keyboard or mouse permission. Restart Tibbly if reactions stop after reinstalling."},
    {"keyboard_mouse_ok_kbd_zero_linux", "鼠标事件已进入程序，但键盘计数仍为 0。请重启 Tibbly；若仍无效，请提交诊断信息。", "Mouse events are arriving, but the keyboard count is still 0. Restart Tibbly and provide the diagnostics if it continues."},
    {"keyboard_blocked_title", "键盘事件没有进入程序", "Keyboard Events Not Received"},
    {"keyboard_mouse_ok_kbd_zero", "鼠标事件已进入程序，但键盘计数仍为 0。优先处理 macOS\"输入监控\"和\"辅助功能\"权限：删除旧 Tibbly 条目，重新添加 `/Applications/Tibbly.app`，然后重启 Tibbly。", "Mouse events are reaching the app, but keyboard count is still 0. Fix macOS \"Input Monitoring\" and \"Accessibility\": remove old entry, re-add `/Applications/Tibbly.app`, then restart."},
    {"about_title", "关于与支持", "About & Support"},
    {"version", "当前版本：v{v}", "Version v{v}"},
    {"visit_website", "访问官网", "Visit Website"},
    {"third_party_notices", "第三方许可", "Third-Party Notices"},
    {"copy_wechat", "复制微信号", "Copy WeChat"},
    {"wechat_copied", "已复制！", "Copied!"},
    {"follow_on_x", "关注 X 账号", "Follow on X"},
    {"update_title", "升级", "Updates"},
    {"check_update", "检查更新", "Check for Updates"},
    {"update_checking", "检查中...", "Checking..."},
    {"update_available", "发现新版本 {v}", "New version {v} available"},
    {"update_up_to_date", "已是最新版", "You're up to date"},
    {"update_install", "立即安装", "Install Now"},
    {"update_later", "稍后", "Later"},
    {"update_downloading", "下载中 {p}%...", "Downloading {p}%..."},
    {"update_done", "已安装，重启生效", "Installed. Restart to apply."},
    {"update_relaunch", "立即重启", "Restart Now"},
    {"update_failed", "检查失败，稍后再试", "Check failed. Try again later."},
    {"update_by_system", "此 Tibbly 由系统的软件包管理器更新。", "Your system's package manager updates this copy of Tibbly."},
    {"update_not_self_updating", "此 Tibbly 无法自行更新，请从官网下载新版本。", "This copy of Tibbly cannot update itself. Get the new version from the website."},
    {"close", "关闭", "Close"},
    {"pet_title", "角色", "Characters"},
    {"pet_desc", "导入本地 `.tibbly` 角色包后即可切换，无需重新安装应用。", "Import a local `.tibbly` pack to switch characters instantly — no reinstall needed."},
    {"pkg_op_failed", "角色包操作失败", "Character Pack Error"},
    {"pkg_op_updated", "角色包已更新", "Character Pack Updated"},
    {"pkg_badge_builtin", "内置", "Built-in"},
    {"pkg_badge_imported", "已导入", "Imported"},
    {"pkg_using", "使用中", "Active"},
    {"pkg_use", "使用", "Use"},
    {"pkg_delete", "删除", "Delete"},
    {"pkg_import", "导入角色包", "Import Pack"},
    {"pkg_import_folder", "从文件夹导入", "Import from Folder"},
    {"pkg_delete_confirm", "删除角色\"{name}\"？角色包文件将从本机移除。", "Delete \"{name}\"? The character pack will be removed from this device."},
    {"pkg_imported", "已导入并切换到 {name}", "Imported and switched to {name}"},
    {"pkg_deleted", "已删除 {name}", "Deleted {name}"},
    {"pkg_open_confirm", "导入 {author} 制作的角色包\"{name}\"？", "Import the character pack \"{name}\" by {author}?"},
    {"pkg_open_confirm_replace", "导入 {author} 制作的角色包\"{name}\"？它将替换已安装的\"{installed}\"。",
     "Import the character pack \"{name}\" by {author}? It replaces the installed \"{installed}\"."},
    {"pkg_failed_last_time", "上次未能加载，已改用内置角色。点“使用”再试一次。",
     "Failed to load last time, so the built-in character is shown. Use tries again."},
    {"settings_walk_on_windows", "在窗口上散步", "Walk on windows"},
  };
  return rows;
}

const std::map<std::string, MessageCatalogue>& messageCatalogues() {
  static const std::map<std::string, MessageCatalogue> catalogues = [] {
    std::map<std::string, MessageCatalogue> c;
    for (const MessageRow& row : messageRows()) {
      c["zh"].emplace_back(row.key, row.zh);
      c["en"].emplace_back(row.key, row.en);
    }
    return c;
  }();
  return catalogues;
}

std::string resolveLanguage(const std::string& choice, const std::string& systemLanguage) {
  if (choice != "system") return choice;
  std::string lower = systemLanguage;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.rfind("zh", 0) == 0 ? "zh" : "en";
}

std::string detectSystemLanguage() {
  const QStringList languages = QLocale::system().uiLanguages();
  return languages.isEmpty() || languages.first().isEmpty() ? std::string("en") : languages.first().toStdString();
}

std::string translate(std::string_view language, std::string_view key, const Placeholders& values) {
  const auto& catalogues = messageCatalogues();
  auto catalogue = catalogues.find(std::string(language));
  if (catalogue == catalogues.end()) catalogue = catalogues.find("en");
  const auto& entries = catalogue->second;
  const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
  if (entry == entries.end()) return std::string(key);
  const std::string& text = entry->second;
  if (values.empty()) return text;
  // One pass, so a value that looks like a placeholder is not filled again.
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [placeholder, value] : values) {
      if (!placeholder.empty() && text.compare(i, placeholder.size(), placeholder) == 0) {
        out += value;
        i += placeholder.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

}  // namespace tibbly::ui
