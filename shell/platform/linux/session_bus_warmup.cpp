#include "shell/platform/linux/session_bus_warmup.h"

#include <QDBusConnection>
#include <QThread>
#include <system_error>

namespace tibbly::platform::linux_desktop {

SessionBusWarmUp::SessionBusWarmUp() {
  // Qt takes the first thread that asks about threads for its main thread: make it this one.
  (void)QThread::currentThread();
  try {
    thread_ = std::thread([] { (void)QDBusConnection::sessionBus(); });
  } catch (const std::system_error&) {
    // No thread: the bridge connects when the first window shows, as it would anyway.
  }
}

SessionBusWarmUp::~SessionBusWarmUp() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace tibbly::platform::linux_desktop
