#include "shell/platform/qt/fullscreen_keeper.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>

#include "shell/platform/qt/qt_coordinates.h"
#include "shell/platform/qt/qt_window.h"

// The pet's own category: these lines belong with its other news.
Q_LOGGING_CATEGORY(lcPetManners, "tibbly.pet")

namespace tibbly::platform::qt {

namespace {

std::vector<MonitorBounds> physicalMonitors() {
  std::vector<MonitorBounds> out;
  for (const ScreenFrame& f : screenFrames()) {
    out.push_back({f.physicalX, f.physicalY, static_cast<uint32_t>(f.physicalWidth()),
                   static_cast<uint32_t>(f.physicalHeight())});
  }
  return out;
}

}  // namespace

FullscreenKeeper::FullscreenKeeper(HostWidget* window, std::unique_ptr<FullscreenWatcher> watcher)
    : QObject(window), window_(window), host_(window), watcher_(std::move(watcher)) {
  window->installEventFilter(this);
  if (window->isVisible()) {
    manners_.shownByUser(true);
    seenShow_ = true;
  }
  connect(window, &HostWidget::visibilityRequested, this, [this](bool shown) {
    if (shown) {
      manners_.shownByUser(!seenShow_);  // the first show is the program starting
      seenShow_ = true;
    } else {
      manners_.hiddenByUser();
    }
    applySoon();
  });
  watcher_->start([this] { reconsider(); });
}

void FullscreenKeeper::reconsider() {
  if (!window_) return;
  const ActiveWindowState active = watcher_->active();
  const auto monitors = physicalMonitors();
  FullscreenManners::Situation s;
  s.activeId = active.id;
  s.activeFullscreen = active.fullscreen;
  s.activeIsOwn = active.id != 0 && isOwnWindow(active.id);
  if (active.frame) {
    s.activeMonitor = monitorHolding(monitors, int64_t{active.frame->x} + active.frame->width / 2,
                                     int64_t{active.frame->y} + active.frame->height / 2);
  }
  const QRect frame = outerRect(window_);
  QScreen* screen = window_->screen();
  const QPoint topLeft = toPhysical(frame.topLeft(), screen);
  if (auto size = physicalSize(frame.size(), screen ? screen : QGuiApplication::primaryScreen())) {
    s.petMonitor = monitorHolding(monitors, int64_t{topLeft.x()} + size->width / 2,
                                  int64_t{topLeft.y()} + size->height / 2);
  }
  // The pet's own moves (every step of a walk) mostly leave everything as it was.
  if (s == manners_.situation()) return;
  manners_.observe(s);
  applySoon();
}

bool FullscreenKeeper::eventFilter(QObject* watched, QEvent* event) {
  // Walking or dragged onto another monitor.
  // Compared as a plain QObject: the filter also sees events while the window is being destroyed,
  // when it is no longer a HostWidget.
  if (event->type() == QEvent::Move && watched == host_) reconsider();
  return false;
}

void FullscreenKeeper::applySoon() {
  if (applyQueued_) return;
  applyQueued_ = true;
  QMetaObject::invokeMethod(this, [this] {
    applyQueued_ = false;
    apply();
  }, Qt::QueuedConnection);
}

void FullscreenKeeper::apply() {
  if (!window_) return;
  const bool wanted = manners_.wantsPetShown();
  if (window_->isVisible() == wanted) return;
  // Hiding for the user is the window's own business; hiding here is only ever stepping aside.
  if (!wanted && !manners_.steppedAside()) return;
  // Coming back must not take the keyboard from whatever the user is typing into.
  const bool quiet = window_->testAttribute(Qt::WA_ShowWithoutActivating);
  if (wanted) window_->setAttribute(Qt::WA_ShowWithoutActivating, true);
  window_->setVisible(wanted);
  if (wanted) window_->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
  qCDebug(lcPetManners).noquote() << (wanted ? "back after full screen" : "stepped aside for a full-screen window");
}

}  // namespace tibbly::platform::qt
