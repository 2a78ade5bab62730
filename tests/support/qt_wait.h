#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace tibbly::test {

// Processes Qt events until the condition holds or the timeout passes.
inline bool processEventsUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace tibbly::test
