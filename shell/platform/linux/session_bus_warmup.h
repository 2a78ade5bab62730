#pragma once
// The first window shown makes Qt's accessibility bridge connect to the D-Bus session bus, and the
// main thread waits for it there: for a bus autolaunch attempt, when none is running, tens of
// milliseconds before the pet can appear. Begun before the application object, the connection is
// made on a thread of its own meanwhile, and the bridge finds it made. Nothing else changes: the
// same connection, made once, as Qt would make it.
#include <thread>

namespace tibbly::platform::linux_desktop {

class SessionBusWarmUp {
 public:
  // Call on the main thread, before the application object exists.
  SessionBusWarmUp();
  ~SessionBusWarmUp();
  SessionBusWarmUp(const SessionBusWarmUp&) = delete;
  SessionBusWarmUp& operator=(const SessionBusWarmUp&) = delete;

 private:
  std::thread thread_;
};

}  // namespace tibbly::platform::linux_desktop
