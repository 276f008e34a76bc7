// The calling window as the command layer sees it. The GTK window of
// norvak-app and the test host's headless stand-in both implement it;
// commands that need a real window or desktop (dialogs, clipboard, window
// buttons) reach it through this interface, so the test host can answer
// them from what a test queued.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace norvak_app {

// A rectangle of the screen in pixels.
struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// Where a window is and whether it is maximised: what a switch into full
// screen keeps, to go back to.
struct WindowPlacement {
  bool maximized = false;
  ScreenRect rect;
};
class FileDialogs;
class Clipboard;

class Window {
public:
  virtual ~Window() = default;
  // Sends the host event `event` with its JSON payload text to the page of
  // this window. Any thread may call it; delivery is the window's business.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;

  // The window operations of the start-up and window commands, called on
  // the main thread. Failures are the window's to ignore; a window without
  // a screen (the test host's) has nothing to do.
  virtual void show() {}
  // Brings the window to the front with the keyboard focus.
  virtual void focus() {}
  virtual void unminimize() {}
  virtual void maximize() {}
  // Nothing when the window cannot say.
  virtual std::optional<bool> is_maximized() { return std::nullopt; }
  virtual std::optional<ScreenRect> outer_rect() { return std::nullopt; }
  // The work area of the monitor that holds the window (of the primary one
  // before the window has one).
  virtual std::optional<ScreenRect> work_area() { return std::nullopt; }
  virtual void move_resize(const ScreenRect&) {}
  // The rectangle the window takes when it leaves the maximised state.
  virtual void set_restored_rect(const ScreenRect&) {}
  virtual std::optional<WindowPlacement> placement() { return std::nullopt; }
  virtual void restore_placement(const WindowPlacement&) {}
  virtual void set_fullscreen(bool) {}
  // The window's and its webview's background; false when not set.
  virtual bool set_background(uint8_t /*red*/, uint8_t /*green*/, uint8_t /*blue*/) {
    return false;
  }
  // The desktop's file dialogs and clipboard for this window; nothing when
  // the window has none (the dialog commands then answer null, the clipboard
  // reads nothing and its writes fail).
  virtual FileDialogs* file_dialogs() { return nullptr; }
  virtual Clipboard* clipboard() { return nullptr; }
};

// The application handle: what the window machinery asks of the shell from
// any thread. The shell implements it; the window commands and the spawner
// receive it.
class AppHandle {
public:
  virtual ~AppHandle() = default;
  // Runs `task` on the main thread after what is queued there.
  virtual void run_on_main(std::function<void()> task) = 0;
  // Sends a host event to every window of this process.
  virtual void emit_all(std::string_view event, std::string_view payload_json) = 0;
  // The window "main" of this process, or null (main thread).
  virtual Window* main_window() = 0;
};

} // namespace norvak_app
