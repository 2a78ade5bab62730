#include "core/config.h"

#include "tibbly/identity.h"

namespace tibbly::core {

AppConfig buildConfig() {
  AppConfig c;
  c.productName = identity::kProductName;
  c.version = identity::kVersion;
  c.bundleId = identity::kBundleId;
  c.description = identity::kDescription;
  c.websiteUrl = identity::kWebsiteUrl;
  c.updateEndpoint = identity::kUpdateEndpoint;
  c.updatePublicKey = identity::kUpdatePublicKey;

  platform::WindowConfig pet;
  pet.label = "main";
  pet.route = "/";
  pet.title = "Tibbly";
  pet.width = 176;
  pet.height = 176;
  pet.visible = true;
  pet.focus = true;
  pet.transparent = true;
  pet.decorations = false;
  pet.shadow = false;
  pet.alwaysOnTop = true;
  pet.resizable = true;
  pet.minimizable = false;
  pet.maximizable = false;
  pet.closable = false;
  pet.acceptFirstMouse = true;
  pet.skipTaskbar = true;

  platform::WindowConfig settings;
  settings.label = "settings";
  settings.route = "/settings";
  settings.title = "Tibbly 设置";
  settings.width = 480;
  settings.height = 520;
  settings.visible = false;
  settings.centred = true;
  settings.resizable = false;
  settings.maximizable = false;

  c.windows = {pet, settings};
  return c;
}

}  // namespace tibbly::core
