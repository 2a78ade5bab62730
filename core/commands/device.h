#pragma once
// The global input listener: counts system-wide key, button and pointer events and forwards each
// one to every window as `device-changed`.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "format/device.h"
#include "shell/bridge/bridge.h"
#include "shell/expected.h"
#include "shell/platform/platform.h"

namespace tibbly::core {

// Process-wide listener state; never reset while the process runs.
struct DeviceState {
  std::atomic<bool> IS_LISTENING{false};
  std::atomic<uint64_t> KEYBOARD_PRESS_COUNT{0};
  std::atomic<uint64_t> KEYBOARD_RELEASE_COUNT{0};
  std::atomic<uint64_t> MOUSE_PRESS_COUNT{0};
  std::atomic<uint64_t> MOUSE_RELEASE_COUNT{0};
  std::atomic<uint64_t> MOUSE_MOVE_COUNT{0};

  void set_last_event(const std::string& text);
  void set_last_error(const std::string& text);
  std::string last_event();
  std::string last_error();

 private:
  std::mutex lastEventMutex_;
  std::string lastEvent_;
  std::mutex lastErrorMutex_;
  std::string lastError_;
};

DeviceState& processDeviceState();

// Wheel, middle and other buttons, and unknown events give nothing.
std::optional<DeviceEvent> classify(const platform::RawInputEvent& raw);

class DeviceListener {
 public:
  using HookFactory = std::function<std::unique_ptr<platform::InputHook>()>;

  DeviceListener(DeviceState& state, bridge::EventHub& events, HookFactory makeHook)
      : state_(state), events_(events), makeHook_(std::move(makeHook)) {}

  // Returns at once; the listener runs on its own detached thread.
  Expected<void> start_device_listening();
  DeviceDiagnostics get_device_diagnostics();

  // One raw event from the hook (listener thread).
  void onRawEvent(const platform::RawInputEvent& raw);

 private:
  void body();

  DeviceState& state_;
  bridge::EventHub& events_;
  HookFactory makeHook_;
};

}  // namespace tibbly::core
