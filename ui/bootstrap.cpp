#include "ui/bootstrap.h"

#include "ui/pet/pet_window_root.h"
#include "ui/settings/settings_page.h"

namespace tibbly::ui {

QWidget* bootstrapPage(const bridge::PageContext& context) {
  BridgeClient client(context);
  if (context.route == "/settings") return new SettingsPage(std::move(client));
  return new PetWindowRoot(std::move(client));
}

}  // namespace tibbly::ui
