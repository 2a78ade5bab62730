#include "ui/bootstrap.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "ui/pet/pet_window_root.h"
#include "ui/settings/settings_window.h"
#include "ui/shared/messages.h"
#include "ui/shared/preferences.h"

Q_LOGGING_CATEGORY(lcBootstrap, "tibbly.settings.bootstrap")

namespace tibbly::ui {

QWidget* bootstrapPage(const bridge::PageContext& context) {
  // The window shows an empty, transparent page until its state is hydrated; then its layer.
  auto* page = new QWidget;
  page->setObjectName("page-root");
  page->setAttribute(Qt::WA_TranslucentBackground);
  page->setAttribute(Qt::WA_NoSystemBackground);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto client = std::make_shared<BridgeClient>(context);
  auto uiState = std::make_shared<SharedUiState>(detectSystemLanguage());
  const bool settings = context.route == "/settings";
  QPointer<QWidget> guard(page);
  hydrateFromPreferences(*client, uiState, [guard, client, uiState, settings](Expected<void> r) {
    if (!r) qCWarning(lcBootstrap).noquote() << "[settings] hydrate failed:" << QString::fromStdString(r.error());
    if (!guard) return;
    QWidget* layer = settings ? static_cast<QWidget*>(new SettingsWindow(std::move(*client), uiState))
                              : static_cast<QWidget*>(new PetWindowRoot(std::move(*client), uiState));
    guard->layout()->addWidget(layer);
  });
  return page;
}

}  // namespace tibbly::ui
