#pragma once
// The settings window's UI layer.
#include <QWidget>

#include "ui/shared/bridge_client.h"

namespace tibbly::ui {

class SettingsPage final : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsPage(BridgeClient client, QWidget* parent = nullptr);

 private:
  BridgeClient client_;
};

}  // namespace tibbly::ui
