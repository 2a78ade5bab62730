#include "core/commands/device.h"

#include <QLoggingCategory>
#include <cstdio>
#include <system_error>
#include <thread>

Q_LOGGING_CATEGORY(lcDevice, "tibbly.device")

namespace tibbly::core {

void DeviceState::set_last_event(const std::string& text) {
  std::lock_guard lock(lastEventMutex_);
  lastEvent_ = text;
}

void DeviceState::set_last_error(const std::string& text) {
  std::lock_guard lock(lastErrorMutex_);
  lastError_ = text;
}

std::string DeviceState::last_event() {
  std::lock_guard lock(lastEventMutex_);
  return lastEvent_;
}

std::string DeviceState::last_error() {
  std::lock_guard lock(lastErrorMutex_);
  return lastError_;
}

DeviceState& processDeviceState() {
  // The listener is joined in the ordered shutdown, long before statics go.
  static DeviceState state;
  return state;
}

std::optional<DeviceEvent> classify(const platform::RawInputEvent& raw) {
  using T = platform::RawInputEvent::Type;
  switch (raw.type) {
    case T::KeyDown: return DeviceEvent{DeviceEventKind::KeyboardPress, raw.name};
    case T::KeyUp: return DeviceEvent{DeviceEventKind::KeyboardRelease, raw.name};
    case T::ButtonDown:
    case T::ButtonUp:
      if (raw.name != "Left" && raw.name != "Right") return std::nullopt;
      return DeviceEvent{raw.type == T::ButtonDown ? DeviceEventKind::MousePress : DeviceEventKind::MouseRelease,
                         raw.name};
    case T::Move: return DeviceEvent{DeviceEventKind::MouseMove, raw.position};
    case T::Wheel:
    case T::Other: return std::nullopt;
  }
  return std::nullopt;
}

void DeviceListener::onRawEvent(const platform::RawInputEvent& raw) {
  auto event = classify(raw);
  if (!event) return;
  switch (event->kind) {
    case DeviceEventKind::MousePress: state_.MOUSE_PRESS_COUNT.fetch_add(1, std::memory_order_relaxed); break;
    case DeviceEventKind::MouseRelease: state_.MOUSE_RELEASE_COUNT.fetch_add(1, std::memory_order_relaxed); break;
    case DeviceEventKind::MouseMove: state_.MOUSE_MOVE_COUNT.fetch_add(1, std::memory_order_relaxed); break;
    case DeviceEventKind::KeyboardPress: state_.KEYBOARD_PRESS_COUNT.fetch_add(1, std::memory_order_relaxed); break;
    case DeviceEventKind::KeyboardRelease:
      state_.KEYBOARD_RELEASE_COUNT.fetch_add(1, std::memory_order_relaxed);
      break;
  }
  state_.set_last_event(std::string(deviceEventKindName(event->kind)));
  events_.broadcast("device-changed", toJson(*event));
}

DeviceListener::~DeviceListener() { stop(); }

void DeviceListener::body(platform::InputHook* hook) {
  Expected<void> result = hook ? hook->run([this](const platform::RawInputEvent& raw) { onRawEvent(raw); })
                               : Expected<void>(fail("no global input hook on this platform"));
  if (result) return;  // delivery moved to the main loop; the listener stays "listening"
  const std::string text = result.error();
  state_.set_last_error(text);
  state_.IS_LISTENING.store(false);
  std::fprintf(stderr, "input listener error: %s\n", text.c_str());
  events_.broadcast("device-error", text);
}

Expected<void> DeviceListener::start_device_listening() {
  if (state_.IS_LISTENING.exchange(true)) return {};
  std::lock_guard lock(mutex_);
  if (stopped_) {
    state_.IS_LISTENING.store(false);
    return fail("unable to start input listener: the application is quitting");
  }
  // A previous attempt failed and is leaving (or has left): wait for it before replacing its hook.
  if (thread_.joinable()) thread_.join();
  hook_ = makeHook_ ? makeHook_() : nullptr;
  try {
    thread_ = std::thread([this, hook = hook_.get()] { body(hook); });
  } catch (const std::system_error& e) {
    hook_.reset();
    state_.IS_LISTENING.store(false);
    return fail(std::string("unable to start input listener: ") + e.what());
  }
  qCDebug(lcDevice) << "input listener started";
  return {};
}

void DeviceListener::stop() {
  std::unique_lock lock(mutex_);
  stopped_ = true;
  if (hook_) hook_->stop();
  std::thread thread = std::move(thread_);
  lock.unlock();
  // Outside the lock: a failing body never takes it, but joining under it would still be a trap.
  if (thread.joinable()) thread.join();
  lock.lock();
  hook_.reset();
  state_.IS_LISTENING.store(false);
}

DeviceDiagnostics DeviceListener::get_device_diagnostics() {
  DeviceDiagnostics d;
  d.isListening = state_.IS_LISTENING.load();
  d.mousePressCount = state_.MOUSE_PRESS_COUNT.load(std::memory_order_relaxed);
  d.mouseReleaseCount = state_.MOUSE_RELEASE_COUNT.load(std::memory_order_relaxed);
  d.mouseMoveCount = state_.MOUSE_MOVE_COUNT.load(std::memory_order_relaxed);
  d.keyboardPressCount = state_.KEYBOARD_PRESS_COUNT.load(std::memory_order_relaxed);
  d.keyboardReleaseCount = state_.KEYBOARD_RELEASE_COUNT.load(std::memory_order_relaxed);
  d.lastEventKind = state_.last_event();
  d.lastError = state_.last_error();
  return d;
}

}  // namespace tibbly::core
