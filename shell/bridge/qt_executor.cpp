#include "shell/bridge/qt_executor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

namespace tibbly::bridge {

void QtExecutor::postToMain(std::function<void()> fn) {
  // After the event loop's application object is gone there is nowhere to deliver to.
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
  }
}

void QtExecutor::runOnPool(std::function<void()> fn) { QThreadPool::globalInstance()->start(std::move(fn)); }

}  // namespace tibbly::bridge
