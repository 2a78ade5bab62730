#include "ui/pet/screen_watch.h"

#include <QGuiApplication>
#include <QScreen>

namespace tibbly::ui {

ScreenWatch::ScreenWatch(std::function<void()> changed, int settleMs, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
  settle_.setSingleShot(true);
  settle_.setInterval(settleMs);
  connect(&settle_, &QTimer::timeout, this, [this] {
    if (changed_) changed_();
  });
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  auto* app = qGuiApp;
  connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
    watch(screen);
    poke();
  });
  connect(app, &QGuiApplication::screenRemoved, this, &ScreenWatch::poke);
  connect(app, &QGuiApplication::primaryScreenChanged, this, &ScreenWatch::poke);
}

void ScreenWatch::watch(QScreen* screen) {
  // Connections to a removed screen go with it.
  connect(screen, &QScreen::geometryChanged, this, &ScreenWatch::poke);
  connect(screen, &QScreen::availableGeometryChanged, this, &ScreenWatch::poke);
  connect(screen, &QScreen::logicalDotsPerInchChanged, this, &ScreenWatch::poke);
  connect(screen, &QScreen::physicalDotsPerInchChanged, this, &ScreenWatch::poke);
}

// Each change restarts the wait, so a burst ends in one call.
void ScreenWatch::poke() { settle_.start(); }

}  // namespace tibbly::ui
