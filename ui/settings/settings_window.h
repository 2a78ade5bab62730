#pragma once
// The settings window's UI layer: first-run notice, language, pets, size and start at login,
// keyboard and mouse diagnostics, updates, About, Close. Mounted once at start and kept while
// the window is hidden, so its polling, subscriptions and counts run for the whole process.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "format/device.h"
#include "ui/shared/bridge_client.h"
#include "ui/shared/shared_ui_state.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace tibbly::ui {

class PetPackagePanel;
class UpdateSection;
class UpdaterPort;

// "macos", "windows", "linux" or "other": the system this program was built for. Texts with
// variants use the plain key on macOS, the "_linux" one on Linux and the "_windows" one elsewhere.
std::string detectPlatform();

struct SettingsOptions {
  std::string platform = detectPlatform();
  std::string websiteUrl;  // empty: the build's settings (also for the two below)
  std::string contactId;
  std::string profileUrl;
  std::string shippedRoot = ":/pets/cat-demo/runtime";
  std::shared_ptr<UpdaterPort> updater;  // null: the core's, over the bridge
  int diagnosticsIntervalMs = 1000;
  int copiedConfirmationMs = 1500;
};

class SettingsWindow final : public QWidget {
  Q_OBJECT
 public:
  SettingsWindow(BridgeClient client, std::shared_ptr<SharedUiState> uiState, SettingsOptions options = {},
                 QWidget* parent = nullptr);
  ~SettingsWindow() override;

  PetPackagePanel* packagePanel() const { return panel_; }
  UpdateSection* updateSection() const { return update_; }
  const DeviceDiagnostics& diagnostics() const { return diagnostics_; }

  // The view's rendering of the diagnostics lines (fixed literals with catalogue words).
  static QString diagnosticsLine(const std::string& language, const DeviceDiagnostics& d, uint64_t frontendKeyboard);
  static QString mouseLine(const std::string& language, const DeviceDiagnostics& d, uint64_t frontendMouse,
                           const std::string& lastKindSeen);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void render();
  void renderDiagnostics();  // the device section's status and counts alone
  void pollDiagnostics();
  void hideWindow();
  std::string variant(const std::string& key) const;

  BridgeClient client_;
  std::shared_ptr<SharedUiState> uiState_;
  SettingsOptions options_;
  std::function<void()> unsubscribeState_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::string appVersion_ = "...";
  bool showOnboarding_ = false;
  DeviceDiagnostics diagnostics_;
  uint64_t frontendKeyboard_ = 0, frontendMouse_ = 0;
  std::string lastKindSeen_;
  bool contactCopied_ = false;
  QTimer* poll_ = nullptr;

  QLabel* title_ = nullptr;
  QFrame* onboarding_ = nullptr;
  QLabel* onboardingTitle_ = nullptr;
  QLabel* onboardingDesc_ = nullptr;
  QPushButton* gotIt_ = nullptr;
  QPushButton* later_ = nullptr;
  QLabel* languageLabel_ = nullptr;
  QComboBox* language_ = nullptr;
  PetPackagePanel* panel_ = nullptr;
  QLabel* sizeLabel_ = nullptr;
  QComboBox* size_ = nullptr;
  QCheckBox* walkOnWindows_ = nullptr;
  bool walkOnWindowsOn_ = false;  // as stored
  QCheckBox* autostart_ = nullptr;
  QLabel* keyboardLabel_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* diagLine_ = nullptr;
  QLabel* mouseLine_ = nullptr;
  QLabel* errorLine_ = nullptr;
  QWidget* privacyRow_ = nullptr;
  QPushButton* openAccessibility_ = nullptr;
  QPushButton* openInputMonitoring_ = nullptr;
  QLabel* tip_ = nullptr;
  QFrame* blocked_ = nullptr;
  QLabel* blockedTitle_ = nullptr;
  QLabel* blockedText_ = nullptr;
  UpdateSection* update_ = nullptr;
  QLabel* aboutLabel_ = nullptr;
  QLabel* version_ = nullptr;
  QPushButton* website_ = nullptr;
  QPushButton* notices_ = nullptr;
  QLabel* contact_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* follow_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace tibbly::ui
