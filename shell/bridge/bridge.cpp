#include "shell/bridge/bridge.h"

#include <QLoggingCategory>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcBridge, "tibbly.bridge")

namespace tibbly::bridge {

void Bridge::registerCommand(Command command) {
  if (commands_.count(command.name)) throw std::logic_error("command registered twice: " + command.name);
  std::string name = command.name;
  commands_.emplace(std::move(name), std::move(command));
}

void Bridge::invoke(const std::string& name, const Json& args, Reply reply, Answer wanted) {
  auto answer = [this, reply, wanted](Expected<Json> result) {
    if (wanted == Answer::FailureOnly && result) return;
    executor_.postToMain([reply, result = std::move(result)] { reply(result); });
  };
  auto it = commands_.find(name);
  if (it == commands_.end()) {
    qCDebug(lcBridge) << "unknown command" << name.c_str();
    answer(fail("command " + name + " not found"));
    return;
  }
  const Command& command = it->second;
  auto decoded = decodeArguments(command.name, command.args, args);
  if (!decoded) {
    answer(fail(decoded.error()));
    return;
  }
  auto run = [handler = command.handler, arguments = std::move(*decoded), name]() -> Expected<Json> {
    try {
      return handler(arguments);
    } catch (const std::exception& e) {
      // A handler bug or a package that exhausts memory must not take the process down with it.
      return fail(e.what());
    } catch (...) {
      return fail("command " + name + " failed unexpectedly");
    }
  };
  if (command.runsOn == RunsOn::MainThread) {
    auto result = run();
    if (command.answers) answer(std::move(result));
  } else {
    executor_.runOnPool([run, answer, answers = command.answers] {
      auto result = run();
      if (answers) answer(std::move(result));
    });
  }
}

}  // namespace tibbly::bridge
