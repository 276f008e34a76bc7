// The calling window as the command layer sees it. The GTK window of
// norvak-app and the test host's headless stand-in both implement it;
// commands that need a real window or desktop (dialogs, clipboard, window
// buttons) reach it through this interface, so the test host can answer
// them from what a test queued.
#pragma once

#include <string_view>

namespace norvak_app {

class FileDialogs;
class Clipboard;

class Window {
public:
  virtual ~Window() = default;
  // Sends the host event `event` with its JSON payload text to the page of
  // this window. Any thread may call it; delivery is the window's business.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;
  // The desktop's file dialogs and clipboard for this window; nothing when
  // the window has none (the dialog commands then answer null, the clipboard
  // reads nothing and its writes fail).
  virtual FileDialogs* file_dialogs() { return nullptr; }
  virtual Clipboard* clipboard() { return nullptr; }
};

// The application handle (starts further window processes); supplied by
// the shell to the window commands.
class AppHandle;

} // namespace norvak_app
