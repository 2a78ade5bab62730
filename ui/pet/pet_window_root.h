#pragma once
// The pet window's UI layer: picks the active pet package, runs it as a scene on a transparent
// canvas, rebuilds it when the selection changes, and opens the settings window on the first run.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "ui/pet/load_guard.h"
#include "ui/pet/package_reload_controller.h"
#include "ui/shared/bridge_client.h"
#include "ui/shared/shared_ui_state.h"

namespace tibbly::ui {

class PetSceneGame;

class PetWindowRoot final : public QWidget {
  Q_OBJECT
 public:
  // shippedRoot: where "/pets/cat-demo/runtime/" is served from.
  PetWindowRoot(BridgeClient client, std::shared_ptr<SharedUiState> uiState,
                std::string shippedRoot = ":/pets/cat-demo/runtime", QWidget* parent = nullptr);
  ~PetWindowRoot() override;

  // The running pet, or null while none is loaded.
  PetSceneGame* game() const;
  // Told when a pet first has a cat to draw (again for each pet loaded later).
  std::function<void()> onDrawable;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  PetPackageReloadController::Operations operations();

  BridgeClient client_;
  std::shared_ptr<SharedUiState> uiState_;
  std::string shippedRoot_;
  PetLoadGuard guard_;
  std::unique_ptr<PetPackageReloadController> controller_;
  std::function<void()> unlistenPackageChanged_;
};

// The package client's URLs for a listed package: the shipped files by their resource path, an
// installed package's files as asset URLs carrying its revision.
Expected<PreparedPetPackage> preparePetPackage(const BridgeClient& client, const InstalledPetPackage& package);

}  // namespace tibbly::ui
