#include "ui/settings/settings_page.h"

#include <QComboBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/shared/messages.h"
#include "ui/shared/preferences.h"

Q_LOGGING_CATEGORY(lcSettings, "tibbly.settings")

namespace tibbly::ui {

namespace {
const char* const kLanguageChoices[] = {"system", "zh", "en"};
const char* const kLanguageLabels[] = {"language_system", "language_zh", "language_en"};
}  // namespace

SettingsPage::SettingsPage(BridgeClient client, std::shared_ptr<SharedUiState> uiState, QWidget* parent)
    : QWidget(parent), client_(std::move(client)), uiState_(std::move(uiState)) {
  setObjectName("settings-page");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  title_ = new QLabel(this);
  QFont f = title_->font();
  f.setPointSize(f.pointSize() + 8);
  f.setBold(true);
  title_->setFont(f);
  layout->addWidget(title_);
  layout->addWidget(new QLabel(QString::fromStdString("Version " + client_.getAppVersion()), this));

  languageLabel_ = new QLabel(this);
  layout->addWidget(languageLabel_);
  language_ = new QComboBox(this);
  language_->setObjectName("language-select");
  for (const char* choice : kLanguageChoices) language_->addItem(QString(), QString(choice));
  connect(language_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kLanguageChoices))) return;
    changeLanguagePreference(client_, uiState_, kLanguageChoices[index], [](Expected<void> r) {
      if (!r) qCWarning(lcSettings) << "[settings] unable to change the language:" << r.error().c_str();
    });
  });
  layout->addWidget(language_);

  layout->addStretch(1);
  close_ = new QPushButton(this);
  close_->setObjectName("settings-close");
  connect(close_, &QPushButton::clicked, this, [this] {
    client_.invokeCommand("hide_settings", Json::object(), [](const Expected<Json>& r) {
      if (!r) qCWarning(lcSettings) << "[settings] unable to hide the settings window:" << r.error().c_str();
    });
  });
  layout->addWidget(close_, 0, Qt::AlignRight);

  // Redraw in the new language as soon as the choice changes.
  unsubscribe_ = uiState_->subscribe([this](const UiStateRecord& next, const UiStateRecord& prev) {
    if (next.language != prev.language || next.languagePreference != prev.languagePreference) retranslate();
  });
  retranslate();
}

SettingsPage::~SettingsPage() {
  if (unsubscribe_) unsubscribe_();
}

void SettingsPage::retranslate() {
  const UiStateRecord& s = uiState_->get();
  auto text = [&](const char* key) { return QString::fromStdString(translate(s.language, key)); };
  title_->setText(text("settings_title"));
  languageLabel_->setText(text("language_title"));
  const QSignalBlocker block(language_);
  for (int i = 0; i < language_->count(); ++i) language_->setItemText(i, text(kLanguageLabels[i]));
  language_->setCurrentIndex(language_->findData(QString::fromStdString(s.languagePreference)));
  close_->setText(text("close"));
}

}  // namespace tibbly::ui
