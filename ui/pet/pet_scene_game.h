#pragma once
// One running pet in the pet window: its scene, the canvas it paints on, the frame driver and its
// art, cut off the GUI thread (from the frame cache when it can) at the window's scale.
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "ui/pet/atlas_loader.h"
#include "ui/pet/frame_cache.h"
#include "ui/pet/package_reload_controller.h"
#include "ui/pet/pet_canvas.h"
#include "ui/pet/scene/pet_scene.h"
#include "ui/pet/scene_ports_qt.h"
#include "ui/pet/screen_watch.h"

namespace tibbly::ui {

class PetSceneGame final : public PetGame {
 public:
  PetSceneGame(QWidget* root, BridgeClient& client, std::shared_ptr<SharedUiState> uiState, PreparedPetPackage package,
               AtlasSources sources, FrameCache cache);
  ~PetSceneGame() override;

  Expected<void> start();
  // Told once the art is on screen in full, and when it cannot be loaded at all (the canvas then
  // draws the code-drawn cat until someone replaces this game).
  std::function<void()> onLoaded;
  std::function<void(const std::string& error)> onFailed;
  // Told once, as soon as the canvas has a cat to draw: the first frames, the code-drawn cat, or
  // the code-drawn cat in place of art that cannot be loaded.
  std::function<void()> onDrawable;
  std::weak_ptr<bool> token() const { return alive_; }

  // The task pool's job: the frames from the cache, or cut from the atlas, handed to `deliver`
  // (early ones first, then once with complete = true). Never throws: every failure, allocation
  // failure included, is delivered as an error.
  using Deliver = std::function<void(std::shared_ptr<const LoadedAtlas>, bool complete, std::string error)>;
  static void loadFrames(const PreparedPetPackage& p, double scale, const AtlasSources& sources, const FrameCache& cache,
                         const Deliver& deliver) noexcept;
  scene::PetScene& scene() { return scene_; }
  PetCanvas& canvas() { return *canvas_; }

 private:
  // The frame driver: one timer, armed for whatever the scene next needs.
  void drive();
  void present(bool now = false);
  void ensureFrames();
  static void loadFramesUnguarded(const PreparedPetPackage& p, double scale, const AtlasSources& sources,
                                  const FrameCache& cache, const Deliver& deliver);
  void framesArrived(uint64_t request, std::shared_ptr<const LoadedAtlas> frames, bool complete, std::string error);
  void tellDrawable();

  QPointer<PetCanvas> canvas_;
  QtScenePorts ports_;
  scene::PetScene scene_;
  QTimer timer_;
  ScreenWatch screens_;
  AtlasSources sources_;
  FrameCache cache_;
  double framesScale_ = 0;   // scale of the frames asked for last
  uint64_t request_ = 0;     // newest frame request; older answers are dropped
  bool loading_ = false;
  bool drawableTold_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tibbly::ui
