// Drives the real input listener (bridge, listener thread, X11 hook) from standard input and
// prints what reaches the windows: an end-to-end harness for tests/e2e/device_e2e.sh.
//   stdin:  "start" | "diag" | "stop" | "quit"
//   stdout: "event <name> <payload>", "diagnostics <json>" and "stopped", one per line
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

#include "core/commands/commands.h"
#include "core/commands/device.h"
#include "shell/bridge/qt_executor.h"
#include "shell/platform/x11/x11_input_hook.h"

using namespace tibbly;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  auto executor = std::make_unique<bridge::QtExecutor>();
  auto b = std::make_unique<bridge::Bridge>(*executor);
  auto listener = std::make_unique<core::DeviceListener>(
      core::processDeviceState(), b->events(), [] { return std::make_unique<platform::x11::X11InputHook>(); });
  core::registerDeviceCommands(*b, *listener);
  for (const char* name : {"device-changed", "device-error"}) {
    b->events().listen(name, [name](const Json& payload) {
      std::printf("event %s %s\n", name, payload.dump().c_str());
      std::fflush(stdout);
    });
  }
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    std::string line;
    if (!std::getline(std::cin, line) || line == "quit") {
      QCoreApplication::exit(0);
      return;
    }
    if (line == "stop") {
      listener->stop();
      std::printf("stopped\n");
      std::fflush(stdout);
      return;
    }
    const std::string command = line == "start" ? "start_device_listening" : "get_device_diagnostics";
    b->invoke(command, Json::object(), [line](const Expected<Json>& r) {
      if (line == "diag") std::printf("diagnostics %s\n", r.ok() ? r.value().dump().c_str() : r.error().c_str());
      else std::printf("%s %s\n", line.c_str(), r.ok() ? r.value().dump().c_str() : r.error().c_str());
      std::fflush(stdout);
    });
  });
  const int status = QCoreApplication::exec();
  // The program's order: the listener thread is joined before anything it posts to goes away.
  listener->stop();
  executor->close();
  return status;
}
