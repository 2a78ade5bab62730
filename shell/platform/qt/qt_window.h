#pragma once
// A top-level Qt widget as a platform window. Close requests go to a hook instead of closing.
#include <QWidget>
#include <functional>

#include "shell/platform/pending_move.h"
#include "shell/platform/window.h"
#include "shell/platform/window_config.h"

class QMenuBar;
class QScreen;

namespace tibbly::platform::qt {

class HostWidget final : public QWidget {
  Q_OBJECT
 public:
  explicit HostWidget(const WindowConfig& config);
  std::function<void()> onCloseRequested;
  // After Qt has taken in a new position of the window.
  std::function<void()> onMoved;
  void setContent(QWidget* content);
  // The window gets a menu bar as it is first shown, and `fill` puts the menus in it then, once. A
  // window that stays hidden never pays for one: making the first bar costs a start milliseconds.
  void setMenuBarFill(std::function<void(QMenuBar*)> fill);
  // Makes the menu bar, when one is due, and grows the window by its height, once.
  void prepareMenuBar();
  // A fixed-size window's designed size; it is shown smaller only when its screen is too small.
  void setNaturalSize(QSize size);
  // Keeps a fixed-size window, frame included, within its screen's free area (see window_fit.h).
  void fitOnScreen();
  // What Qt's flags cannot say, done to the native window (see Native::adjustWindow).
  void setNativeAdjust(std::function<void(QWidget*)> adjust) { nativeAdjust_ = std::move(adjust); }
  // Creates the native window and adjusts it, once; a window that has not had it yet has it as it
  // is first shown, before it is mapped.
  void makeNative();

 signals:
  // The window was asked to show or hide through the platform window (the tray, the menus, the
  // core's commands, a second start), before it does: the user's word, as opposed to what the
  // program does to the widget by itself.
  void visibilityRequested(bool shown);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::function<void(QWidget*)> nativeAdjust_;
  bool nativeMade_ = false;
  std::function<void(QMenuBar*)> menuBarFill_;  // until the bar is made
  QSize naturalSize_;  // empty for resizable windows
};

// The window's outer rectangle in logical points. A frameless window is its own frame; asking Qt
// for the frame would cost a round trip to the window manager after every move.
QRect outerRect(const QWidget* window);

// Whether a native window id is one of this program's own windows.
bool isOwnWindow(uint64_t nativeId);

// Logical size on `screen` in physical pixels; an error when there is no screen.
Expected<PhysicalSize> physicalSize(QSize logical, const QScreen* screen);

class QtWindow final : public Window {
 public:
  explicit QtWindow(const WindowConfig& config);
  ~QtWindow() override;

  HostWidget* widget() { return widget_; }
  const WindowConfig& config() const { return config_; }

  Expected<PhysicalPoint> outerPosition() override;
  Expected<PhysicalSize> outerSize() override;
  Expected<double> scaleFactor() override;
  Expected<void> setPosition(PhysicalPoint p) override;
  Expected<void> setInnerSize(uint32_t width, uint32_t height) override;
  Expected<bool> isVisible() override;
  Expected<void> show() override;
  Expected<void> hide() override;
  Expected<void> focus() override;
  Expected<void> setIgnoreCursorEvents(bool ignore) override;
  Expected<void> startDragging() override;

  // Moves while shown go through `move` (see Native::moveWindow) when it says it can; frameless
  // windows only.
  void setDirectMove(std::function<bool(uint64_t window, PhysicalPoint topLeft)> move,
                     std::function<void(uint64_t window)> settle = {});

 private:
  PhysicalPoint qtPosition() const;
  // Hands a move Qt has not heard of yet to Qt, before Qt itself sends the geometry again.
  void settleMove();
  void settleDirectMoves();

  WindowConfig config_;
  HostWidget* widget_;
  std::function<bool(uint64_t, PhysicalPoint)> directMove_;
  std::function<void(uint64_t)> settleDirectMoves_;
  PendingMove pendingMove_;
};

}  // namespace tibbly::platform::qt
