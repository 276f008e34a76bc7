// What the test host answers in place of the desktop window for commands
// whose bodies the command layer does not hold (the window's start-up
// parameters and reveal, the page's trace line, the engine stamp) and for
// the page's window calls ("__window/<op>"). A command the command layer
// answers never reaches this: its own body wins.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/ipc/command_spec.h"
#include "app/services/app_state.h"

namespace norvak_devhost {

// The headless window's state as the page's window calls leave it.
struct WindowState {
  bool shown = false;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool destroyed = false;
  uint64_t close_requests = 0;
};

class ShellStandIn {
public:
  explicit ShellStandIn(norvak_app::AppState& state) : state_(state) {}

  // Commands the test host answers itself even though the command table
  // has them: a new window would start a real window process, and a web
  // address would open in a real browser, which a test run must not leave
  // behind.
  static bool keeps(std::string_view name) {
    return name == "open_new_window" || name == "open_external";
  }

  // The answer for `name`, or nothing when this stand-in does not know it.
  // `emit` sends a host event to the page (the close request).
  template <typename Emit>
  std::optional<norvak_app::ipc::Answer>
  answer(std::string_view name, const norvak_app::ipc::Payload& payload, Emit&& emit) {
    if (name == "__window/close") {
      emit("__window-close-requested", "null");
    }
    return answer_call(name, payload);
  }

  WindowState window() const;
  // The window was revealed (app_ready's body shows it).
  void mark_shown();
  // The window entered or left full screen (set_fullscreen_smooth).
  void mark_fullscreen(bool on);

private:
  std::optional<norvak_app::ipc::Answer> answer_call(std::string_view name,
                                                     const norvak_app::ipc::Payload& payload);
  std::optional<norvak_app::ipc::Answer> window_call(std::string_view op,
                                                     const norvak_app::ipc::Payload& payload);

  norvak_app::AppState& state_;
  std::atomic<bool> edit_taken_{false};
  mutable std::mutex mutex_;
  WindowState window_;
};

} // namespace norvak_devhost
