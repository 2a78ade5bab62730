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
#include <thread>

#include "format/device.h"
#include "shell/bridge/bridge.h"
#include "format/expected.h"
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
  ~DeviceListener();
  DeviceListener(const DeviceListener&) = delete;
  DeviceListener& operator=(const DeviceListener&) = delete;

  // Returns at once; the listener runs on its own thread.
  Expected<void> start_device_listening();
  DeviceDiagnostics get_device_diagnostics();

  // Asks the hook to stop, waits for the listener thread and releases the hook; later starts are
  // refused. Part of the ordered shutdown: nothing from the listener arrives after it returns.
  void stop();

  // One raw event from the hook (listener thread).
  void onRawEvent(const platform::RawInputEvent& raw);

 private:
  void body(platform::InputHook* hook);

  DeviceState& state_;
  bridge::EventHub& events_;
  HookFactory makeHook_;
  std::mutex mutex_;  // guards the members below
  bool stopped_ = false;
  std::thread thread_;
  // Kept after run() returned: a hook that delivers on the main loop (macOS) lives until stop().
  std::unique_ptr<platform::InputHook> hook_;
};

}  // namespace tibbly::core
