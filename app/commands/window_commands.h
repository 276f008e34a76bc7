// The window commands: full screen in one step with the placement kept to
// come back to, and the window's background in the theme's colour. (open_new_window is in
// window_processes.h.)
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/ipc/window.h"

namespace norvak_app {

// The answer is `on` when the window could be had, else false.
bool set_fullscreen_smooth(Window* window, bool on);

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};
// Leading "#" characters removed, then exactly six bytes read as three
// hexadecimal pairs (a malformed pair is 0); nothing for another length.
std::optional<Rgb> parse_window_bg(std::string_view hex);

void set_window_bg(Window* window, std::string_view hex);

} // namespace norvak_app
