// Written against the documented Quartz Event Services C API (CGEventTapCreate and friends).
// It cannot be compiled on the Linux machines this project is built on.
#include "shell/platform/macos/macos_input_hook.h"

#include <ApplicationServices/ApplicationServices.h>

#include <string>

namespace tibbly::platform::macos {

namespace {

struct Tap {
  std::function<void(const RawInputEvent&)> callback;
  CGEventFlags modifiers = 0;
  CFMachPortRef port = nullptr;
};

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
      // A modifier flag added is a press, one removed a release.
      const CGEventFlags now = CGEventGetFlags(event) & 0x00FF0000;
      e.type = (now & ~tap->modifiers) ? T::KeyDown : T::KeyUp;
      tap->modifiers = now;
      e.name = keyName(CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode));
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
  auto* tap = new Tap{callback};  // lives as long as the tap, i.e. the process
  tap->port = CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionListenOnly, mask, onEvent, tap);
  if (!tap->port) {
    delete tap;
    return fail("unable to create the event tap (Accessibility or Input Monitoring permission missing)");
  }
  CFRunLoopSourceRef source = CFMachPortCreateRunLoopSource(kCFAllocatorDefault, tap->port, 0);
  CFRunLoopAddSource(CFRunLoopGetMain(), source, kCFRunLoopCommonModes);
  CFRelease(source);
  CGEventTapEnable(tap->port, true);
  return {};
}

}  // namespace tibbly::platform::macos
