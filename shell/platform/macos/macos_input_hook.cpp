// Written against the documented Quartz Event Services C API (CGEventTapCreate and friends).
// It cannot be compiled on the Linux machines this project is built on.
#include "shell/platform/macos/macos_input_hook.h"

#include <ApplicationServices/ApplicationServices.h>

#include <string>

#include "shell/platform/macos/mac_decisions.h"

namespace tibbly::platform::macos {

struct Tap {
  std::function<void(const RawInputEvent&)> callback;
  CFMachPortRef port = nullptr;
  CFRunLoopSourceRef source = nullptr;
};

namespace {

std::string keyName(int64_t code) {
  static const char* const kLetters[] = {"KeyA", "KeyS", "KeyD", "KeyF", "KeyH", "KeyG", "KeyZ", "KeyX",
                                         "KeyC", "KeyV", nullptr, "KeyB", "KeyQ", "KeyW", "KeyE", "KeyR",
                                         "KeyY", "KeyT", "Num1", "Num2", "Num3", "Num4", "Num6", "Num5",
                                         "Equal", "Num9", "Num7", "Minus", "Num8", "Num0", "RightBracket", "KeyO",
                                         "KeyU", "LeftBracket", "KeyI", "KeyP", "Return", "KeyL", "KeyJ", "Quote",
                                         "KeyK", "SemiColon", "BackSlash", "Comma", "Slash", "KeyN", "KeyM", "Dot",
                                         "Tab", "Space", "BackQuote", "Backspace", nullptr, "Escape", "MetaRight", "MetaLeft",
                                         "ShiftLeft", "CapsLock", "Alt", "ControlLeft", "ShiftRight", "AltGr", "ControlRight"};
  if (code >= 0 && code < static_cast<int64_t>(sizeof kLetters / sizeof *kLetters) && kLetters[code]) return kLetters[code];
  return "Unknown(" + std::to_string(code) + ")";
}

CGEventRef onEvent(CGEventTapProxy, CGEventType type, CGEventRef event, void* refcon) {
  auto* tap = static_cast<Tap*>(refcon);
  // The system switches a tap off when a callback was too slow (or on some user input); it stays
  // off until enabled again.
  if (type == kCGEventTapDisabledByTimeout || type == kCGEventTapDisabledByUserInput) {
    CGEventTapEnable(tap->port, true);
    return event;
  }
  RawInputEvent e;
  using T = RawInputEvent::Type;
  switch (type) {
    case kCGEventKeyDown:
    case kCGEventKeyUp:
      e.type = type == kCGEventKeyDown ? T::KeyDown : T::KeyUp;
      e.name = keyName(CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode));
      break;
    case kCGEventFlagsChanged: {
      const int64_t code = CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode);
      const auto change = modifierChange(code, CGEventGetFlags(event));
      if (!change) return event;
      e.type = *change == ModifierChange::Pressed ? T::KeyDown : T::KeyUp;
      e.name = keyName(code);
      break;
    }
    case kCGEventLeftMouseDown: e.type = T::ButtonDown; e.name = "Left"; break;
    case kCGEventLeftMouseUp: e.type = T::ButtonUp; e.name = "Left"; break;
    case kCGEventRightMouseDown: e.type = T::ButtonDown; e.name = "Right"; break;
    case kCGEventRightMouseUp: e.type = T::ButtonUp; e.name = "Right"; break;
    case kCGEventMouseMoved:
    case kCGEventLeftMouseDragged:
    case kCGEventRightMouseDragged: {
      const CGPoint p = CGEventGetLocation(event);
      e.type = T::Move;
      e.position = {p.x, p.y};
      break;
    }
    case kCGEventScrollWheel: e.type = T::Wheel; break;
    default: return event;
  }
  tap->callback(e);
  return event;  // listen-only: never altered or swallowed
}

}  // namespace

Expected<void> MacInputHook::run(const std::function<void(const RawInputEvent&)>& callback) {
  const CGEventMask mask = CGEventMaskBit(kCGEventKeyDown) | CGEventMaskBit(kCGEventKeyUp) |
                           CGEventMaskBit(kCGEventFlagsChanged) | CGEventMaskBit(kCGEventLeftMouseDown) |
                           CGEventMaskBit(kCGEventLeftMouseUp) | CGEventMaskBit(kCGEventRightMouseDown) |
                           CGEventMaskBit(kCGEventRightMouseUp) | CGEventMaskBit(kCGEventMouseMoved) |
                           CGEventMaskBit(kCGEventLeftMouseDragged) | CGEventMaskBit(kCGEventRightMouseDragged) |
                           CGEventMaskBit(kCGEventScrollWheel);
  std::lock_guard lock(mutex_);
  if (stopped_ || tap_) return {};
  auto* tap = new Tap{callback};  // owned by this hook until stop()
  tap->port = CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionListenOnly, mask, onEvent, tap);
  if (!tap->port) {
    delete tap;
    return fail("unable to create the event tap (Accessibility or Input Monitoring permission missing)");
  }
  tap->source = CFMachPortCreateRunLoopSource(kCFAllocatorDefault, tap->port, 0);
  if (!tap->source) {
    // Nothing to deliver through: give the port back (Create rule) before reporting.
    CFMachPortInvalidate(tap->port);
    CFRelease(tap->port);
    delete tap;
    return fail("unable to attach the event tap to the main run loop");
  }
  // The main run loop (run by Qt's Cocoa event loop) delivers the callbacks, on the main thread.
  CFRunLoopAddSource(CFRunLoopGetMain(), tap->source, kCFRunLoopCommonModes);
  CGEventTapEnable(tap->port, true);
  tap_ = tap;
  return {};
}

void MacInputHook::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  if (!tap_) return;
  CGEventTapEnable(tap_->port, false);
  CFRunLoopRemoveSource(CFRunLoopGetMain(), tap_->source, kCFRunLoopCommonModes);
  CFRelease(tap_->source);
  CFMachPortInvalidate(tap_->port);
  CFRelease(tap_->port);
  delete tap_;
  tap_ = nullptr;
}

MacInputHook::~MacInputHook() { stop(); }

}  // namespace tibbly::platform::macos
