#include "ui/settings/settings_page.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcSettings, "tibbly.settings")

namespace tibbly::ui {

SettingsPage::SettingsPage(BridgeClient client, QWidget* parent) : QWidget(parent), client_(std::move(client)) {
  setObjectName("settings-page");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  auto* title = new QLabel("Tibbly", this);
  QFont f = title->font();
  f.setPointSize(f.pointSize() + 8);
  f.setBold(true);
  title->setFont(f);
  layout->addWidget(title);
  layout->addWidget(new QLabel(QString::fromStdString("Version " + client_.getAppVersion()), this));
  layout->addStretch(1);
  auto* close = new QPushButton("Close", this);
  close->setObjectName("settings-close");
  connect(close, &QPushButton::clicked, this, [this] {
    client_.invokeCommand("hide_settings", Json::object(), [](const Expected<Json>& r) {
      if (!r) qCWarning(lcSettings) << "[settings] unable to hide the settings window:" << r.error().c_str();
    });
  });
  layout->addWidget(close, 0, Qt::AlignRight);
  client_.invokeCommand("set_app_language", Json{{"preference", "system"}}, nullptr);
}

}  // namespace tibbly::ui
