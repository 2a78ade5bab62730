#include "core/visibility.h"

namespace tibbly::core {

void show_window(platform::Platform& p, const std::string& label) {
  if (platform::Window* w = p.windows->window(label)) (void)w->show();
}

void hide_window(platform::Platform& p, const std::string& label) {
  if (platform::Window* w = p.windows->window(label)) (void)w->hide();
}

void focus_settings_window(platform::Platform& p) {
  if (platform::Window* w = p.windows->window("settings")) {
    (void)w->show();  // a failed show does not stop the focus request
    p.lifecycle->activate();
    (void)w->focus();
  }
}

void on_close_requested(platform::Platform& p, const std::string& label) { hide_window(p, label); }

Expected<std::string> third_party_notices_path(platform::SystemInfo& system) {
  auto dir = system.resourceDir();
  if (!dir) return fail(dir.error());
  return *dir + "/_up_/THIRD_PARTY_NOTICES.md";
}

Expected<void> open_third_party_notices(platform::Platform& p) {
  auto path = third_party_notices_path(*p.system);
  if (!path) return fail("unable to resolve third-party notices: " + path.error());
  if (auto r = p.opener->openPath(*path); !r) return fail("unable to open third-party notices: " + r.error());
  return {};
}

Expected<void> open_macos_privacy_settings(platform::Platform& p, const std::string& pane) {
  std::string url;
  if (pane == "accessibility") {
    url = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
  } else if (pane == "input_monitoring") {
    url = "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent";
  } else {
    return fail("unknown privacy pane: " + pane);
  }
  if (auto r = p.opener->openUrl(url); !r) return fail("unable to open privacy settings: " + r.error());
  return {};
}

}  // namespace tibbly::core
