#include "shell/bridge/qt_executor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

namespace tibbly::bridge {

void QtExecutor::postToMain(std::function<void()> fn) {
  // Held while posting, so that close() cannot return (and the application object cannot go)
  // between the check and the post.
  std::lock_guard lock(mutex_);
  if (closed_) return;
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
  }
}

void QtExecutor::runOnPool(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  QThreadPool::globalInstance()->start(std::move(fn));
}

void QtExecutor::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

}  // namespace tibbly::bridge
