#pragma once
// The command registry and dispatcher between the UI layers and the core.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "format/json.h"
#include "shell/bridge/arguments.h"
#include "shell/bridge/event_hub.h"
#include "shell/bridge/executor.h"
#include "format/expected.h"

namespace tibbly::bridge {

enum class RunsOn { MainThread, TaskPool };
// Whether a caller hears of every outcome or only of a failure: a success it has no use for then
// costs no turn of the event loop (a window moved sixty times a second).
enum class Answer { Always, FailureOnly };

using Handler = std::function<Expected<Json>(const Arguments&)>;
using Reply = std::function<void(const Expected<Json>&)>;

struct Command {
  std::string name;
  std::vector<ArgSpec> args;
  RunsOn runsOn = RunsOn::MainThread;
  Handler handler;
  bool answers = true;  // false for a command that ends the process (restart)
};

class Bridge {
 public:
  explicit Bridge(Executor& executor) : executor_(executor), events_(executor) {}

  void registerCommand(Command command);
  bool has(const std::string& name) const { return commands_.count(name) != 0; }

  // Called on the main thread. The reply always arrives later through the main thread's queue;
  // with Answer::FailureOnly it arrives only for a failure.
  void invoke(const std::string& name, const Json& args, Reply reply, Answer answer = Answer::Always);

  EventHub& events() { return events_; }
  Executor& executor() { return executor_; }

 private:
  Executor& executor_;
  EventHub events_;
  std::map<std::string, Command> commands_;
};

}  // namespace tibbly::bridge
