#pragma once
// The pet scene's ports in the running program: the bridge client, the window's shared UI state,
// the preferences, monotonic clocks and Qt logging. Every answer or event that reaches the scene
// is followed by `afterEach`, so the frame driver re-arms and repaints.
#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <random>

#include "ui/pet/scene/ports.h"
#include "ui/shared/bridge_client.h"
#include "ui/shared/shared_ui_state.h"

namespace tibbly::ui {

class QtScenePorts final : public scene::ScenePorts {
 public:
  QtScenePorts(BridgeClient& client, std::shared_ptr<SharedUiState> uiState, std::function<void()> afterEach);

  double sceneNow() const override;
  double wallNow() const override;
  double random() override;
  bool inShell() const override { return client_.inShell(); }
  void invoke(const std::string& command, const Json& args, scene::CommandDone done) override;
  void send(const std::string& command, const Json& args, scene::CommandFailed failed) override;
  scene::Unsubscribe listen(const std::string& event, std::function<void(const Json&)> handler) override;
  void loadPosition(std::function<void(const Expected<std::optional<scene::RememberedPosition>>&)> done) override;
  void savePosition(scene::RememberedPosition position, std::function<void(const Expected<void>&)> done) override;
  std::string sizePreset() const override { return uiState_->get().sizePreset; }
  void setUiState(const std::string& state) override { uiState_->setState(state); }
  void setSizePreset(const std::string& preset) override { uiState_->setSizePreset(preset); }
  void setDeviceAccess(const std::string& access) override { uiState_->setDeviceAccess(access); }
  scene::Unsubscribe subscribeUiState(std::function<void(const scene::UiStateChange&)> handler) override;
  int frameAlphaAt(const std::string& frame, int x, int y) const override { return alpha_ ? alpha_(frame, x, y) : 0; }
  Expected<void> startWindowDrag() override { return client_.startWindowDrag(); }
  std::string translate(const std::string& key) const override;
  void setAlphaSource(std::function<int(const std::string&, int, int)> alpha) { alpha_ = std::move(alpha); }
  void warn(const std::string& line) override;
  void trace(const std::string& line) override;
  scene::Unsubscribe watchGrounds(scene::GroundsHandler changed) override;

 private:
  template <typename F>
  auto thenPoke(F f);

  BridgeClient& client_;
  std::shared_ptr<SharedUiState> uiState_;
  std::function<void()> afterEach_;
  std::function<int(const std::string&, int, int)> alpha_;
  std::string language_;  // resolved once, when the window loaded
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QElapsedTimer clock_;
  double wallAtStart_;
  std::mt19937_64 random_{std::random_device{}()};
};

}  // namespace tibbly::ui
