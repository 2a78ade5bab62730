#pragma once
// What the shell hands to the UI layer of one window: the bridge and the few framework operations
// the window may use on itself. Nothing here moves, resizes, shows or hides a window.
#include <functional>
#include <memory>
#include <string>

#include "shell/bridge/bridge.h"
#include "shell/platform/image_surface.h"
#include "shell/platform/platform.h"
#include "shell/preferences/service.h"

namespace tibbly::bridge {

struct PageContext {
  Bridge* bridge = nullptr;
  std::string windowLabel;
  std::string route;
  std::string appVersion;
  std::string appDataDir;
  std::function<Expected<void>()> startDragging;
  std::function<void(const std::string& url)> openUrl;
  std::function<double()> scaleFactor;
  // Images the window system keeps for this window's native window as it is now; null where it
  // keeps none.
  std::function<std::unique_ptr<platform::ImageSurface>()> imageSurface;
  // The process's one preferences store and the start-at-login registration.
  preferences::PreferencesService* preferences = nullptr;
  platform::Autostart* autostart = nullptr;
};

}  // namespace tibbly::bridge
