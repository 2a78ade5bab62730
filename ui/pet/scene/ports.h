#pragma once
// Everything the pet scene needs from outside: the two clocks, randomness, the core's commands and
// events, the remembered position, the window's shared UI state and the log. The Qt pet window
// supplies the real ones; tests supply fakes and drive time exactly.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format/json.h"
#include "format/expected.h"

namespace tibbly::ui::scene {

using Unsubscribe = std::function<void()>;
using CommandDone = std::function<void(const Expected<Json>&)>;
using CommandFailed = std::function<void(const std::string& error)>;

struct RememberedPosition {
  double x = 0, y = 0;
};

// A horizontal surface the pet can stand on, from `left` to `right` at height `y`, in the pixels of
// the window bounds record: the top edge of another program's window.
struct GroundSegment {
  double left = 0, right = 0, y = 0;
  bool operator==(const GroundSegment&) const = default;
};
// Nothing while walking on windows is off; otherwise the windows' top edges as they stand now.
using GroundsHandler = std::function<void(const std::optional<std::vector<GroundSegment>>&)>;

// The fields of the window's shared UI state the scene reacts to, before and after one change.
struct UiStateChange {
  std::string sizePreset, previousSizePreset;
  std::string deviceAccess, previousDeviceAccess;
};

class ScenePorts {
 public:
  virtual ~ScenePorts() = default;

  // Scene clock: ms of the renderer's time. Wall clock: ms of system time.
  virtual double sceneNow() const = 0;
  virtual double wallNow() const = 0;
  // Uniform in [0, 1).
  virtual double random() = 0;

  // False when the UI layer runs without the core: commands then answer null.
  virtual bool inShell() const = 0;
  // `done` runs later, never inside the call.
  virtual void invoke(const std::string& command, const Json& args, CommandDone done) = 0;
  // For a command whose success the scene has no use for (a window move): `failed` runs later,
  // and only if the command fails.
  virtual void send(const std::string& command, const Json& args, CommandFailed failed) = 0;
  virtual Unsubscribe listen(const std::string& event, std::function<void(const Json&)> handler) = 0;

  virtual void loadPosition(std::function<void(const Expected<std::optional<RememberedPosition>>&)> done) = 0;
  virtual void savePosition(RememberedPosition position, std::function<void(const Expected<void>&)> done) = 0;

  virtual std::string sizePreset() const = 0;
  virtual void setUiState(const std::string& state) = 0;
  virtual void setSizePreset(const std::string& preset) = 0;
  virtual void setDeviceAccess(const std::string& access) = 0;
  virtual Unsubscribe subscribeUiState(std::function<void(const UiStateChange&)> handler) = 0;

  // Alpha (0-255) of one pixel of a frame of the loaded art; 0 when nothing is loaded.
  virtual int frameAlphaAt(const std::string& frame, int x, int y) const = 0;
  // Hands the window to the system's native drag until the button is released.
  virtual Expected<void> startWindowDrag() = 0;
  // A menu text in the language resolved when the pet window loaded.
  virtual std::string translate(const std::string& key) const = 0;

  // Calls `changed` whenever walking on windows is switched or, while on, the windows change.
  // Without it (the default) the pet knows only where it stands, as without the setting.
  virtual Unsubscribe watchGrounds(GroundsHandler changed) {
    (void)changed;
    return [] {};
  }

  // "[PetScene] ..." failure lines, and the debug trace of state changes.
  virtual void warn(const std::string& line) = 0;
  virtual void trace(const std::string& line) = 0;
};

}  // namespace tibbly::ui::scene
