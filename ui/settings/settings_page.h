#pragma once
// The settings window's UI layer.
#include <QWidget>
#include <functional>
#include <memory>

#include "ui/shared/bridge_client.h"
#include "ui/shared/shared_ui_state.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace tibbly::ui {

class SettingsPage final : public QWidget {
  Q_OBJECT
 public:
  SettingsPage(BridgeClient client, std::shared_ptr<SharedUiState> uiState, QWidget* parent = nullptr);
  ~SettingsPage() override;

 private:
  void retranslate();

  BridgeClient client_;
  std::shared_ptr<SharedUiState> uiState_;
  std::function<void()> unsubscribe_;
  QLabel* title_ = nullptr;
  QLabel* languageLabel_ = nullptr;
  QComboBox* language_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace tibbly::ui
