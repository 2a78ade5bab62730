#include "shell/platform/qt/termination.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace tibbly::platform::qt {

namespace {

int wakeFds[2] = {-1, -1};

// Only async-signal-safe work here: hand the signal number to the event loop.
void onSignal(int sig) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  (void)!::write(wakeFds[1], &byte, 1);
  errno = saved;
}

}  // namespace

void handleTermination(std::function<void(int signal)> handler) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeFds) != 0) return;
  ::fcntl(wakeFds[1], F_SETFL, O_NONBLOCK);
  auto* notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler = std::move(handler)] {
    unsigned char sig = 0;
    if (::read(wakeFds[0], &sig, 1) != 1) return;
    if (handler) handler(sig);
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

}  // namespace tibbly::platform::qt

namespace tibbly::platform::qt {

void endWithSignal(int sig) {
  std::signal(sig, SIG_DFL);
  ::raise(sig);
  std::_Exit(128 + sig);  // only if the signal is blocked
}

}  // namespace tibbly::platform::qt
