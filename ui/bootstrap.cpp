#include "ui/bootstrap.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <utility>

#include "ui/first_paint_hold.h"
#include "ui/pet/pet_window_root.h"
#include "ui/settings/settings_window.h"
#include "ui/shared/messages.h"
#include "ui/shared/preferences.h"

Q_LOGGING_CATEGORY(lcBootstrap, "tibbly.settings.bootstrap")

namespace tibbly::ui {

namespace {

// Runs `load` once: when the pet is first drawn, when the page is first shown, or after a moment,
// whichever comes first. The page's window gets its native side then too, unless it has it already:
// made at start, it would cost the pet's first frame. Owned by the page.
class DeferredLoad final : public QObject {
 public:
  static constexpr int kLatestMs = 1500;

  DeferredLoad(QWidget* page, BridgeClient& client, std::function<void()> load)
      : QObject(page), page_(page), load_(std::move(load)) {
    page->installEventFilter(this);
    QPointer<DeferredLoad> self(this);
    // After the pet's own paint has reached the screen, not inside it.
    stopListening_ = client.listenEvent("pet-shown", [self](const Json&) {
      QTimer::singleShot(0, [self] {
        if (self) self->run();
      });
    });
    QTimer::singleShot(kLatestMs, this, &DeferredLoad::run);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Shown before the pet was drawn (the first start opens it): filled before its first paint.
    if (watched == page_ && event->type() == QEvent::Show) run();
    return false;
  }

 private:
  void run() {
    if (!load_) return;
    page_->removeEventFilter(this);
    if (stopListening_) std::exchange(stopListening_, nullptr)();
    if (QWidget* window = page_->window(); window != page_) (void)window->winId();
    std::exchange(load_, nullptr)();
  }

  QWidget* page_;
  std::function<void()> load_;
  BridgeClient::Unsubscribe stopListening_;
};

}  // namespace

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
  // The pet's window paints once the cat can be drawn (a cold start cuts it in well under this).
  QPointer<FirstPaintHold> hold = settings ? nullptr : new FirstPaintHold(page, std::chrono::milliseconds(500));
  auto load = [guard, client, uiState, settings, hold] {
    hydrateFromPreferences(*client, uiState, [guard, client, uiState, settings, hold](Expected<void> r) {
      if (!r) qCWarning(lcBootstrap).noquote() << "[settings] hydrate failed:" << QString::fromStdString(r.error());
      if (!guard) return;
      QWidget* layer = nullptr;
      if (settings) {
        layer = new SettingsWindow(std::move(*client), uiState);
      } else {
        auto* pet = new PetWindowRoot(std::move(*client), uiState);
        pet->onDrawable = [hold] {
          if (hold) hold->release();
        };
        layer = pet;
      }
      guard->layout()->addWidget(layer);
    });
  };
  if (settings) {
    // The settings layer is the heaviest to build (style sheets, fonts) and nothing on screen at
    // start needs it: the pet comes first.
    new DeferredLoad(page, *client, std::move(load));
  } else {
    load();
  }
  return page;
}

}  // namespace tibbly::ui
