// Window commands: full screen and the background.
#include "app/commands/window_commands.h"

#include <mutex>
#include <string>
#include <utility>

namespace norvak_app {
namespace {

// Guards g_saved_placement, which holds a value only between entering full screen and leaving it.
std::mutex g_saved_mutex;
std::optional<WindowPlacement> g_saved_placement;

// A leading "+" is dropped, so "+a" gives 10. Callers pass at most two characters, which keeps the
// value within 255 for the cast.
std::optional<uint8_t> hex_pair(std::string_view pair) {
  if (pair.starts_with('+')) {
    pair.remove_prefix(1);
  }
  if (pair.empty()) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (char c : pair) {
    unsigned d = 0;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + d;
  }
  return static_cast<uint8_t>(value);
}

} // namespace

bool set_fullscreen_smooth(Window* window, bool on) {
  if (window == nullptr) {
    return false;
  }
  if (on) {
    // The placement is read before the switch, while it still describes the ordinary window.
    if (auto placement = window->placement()) {
      std::lock_guard lock(g_saved_mutex);
      // A repeated "on" keeps the first placement; overwriting it would save the full-screen one
      // and lose the way back.
      if (!g_saved_placement) {
        g_saved_placement = *placement;
      }
    }
    window->set_fullscreen(true);
    return true;
  }
  window->set_fullscreen(false);
  std::lock_guard lock(g_saved_mutex);
  // Taking the value out empties the store, so a second "off" restores nothing and the next "on"
  // saves afresh.
  if (auto saved = std::exchange(g_saved_placement, std::nullopt)) {
    window->restore_placement(*saved);
  }
  return false;
}

std::optional<Rgb> parse_window_bg(std::string_view hex) {
  while (hex.starts_with('#')) {
    hex.remove_prefix(1);
  }
  if (hex.size() != 6) {
    return std::nullopt;
  }
  // "#1a2b3c" gives 26, 43, 60, and "zz0010" gives 0, 0, 16. The length test above keeps the three
  // substrings in range.
  return Rgb{hex_pair(hex.substr(0, 2)).value_or(0), hex_pair(hex.substr(2, 2)).value_or(0),
             hex_pair(hex.substr(4, 2)).value_or(0)};
}

void set_window_bg(Window* window, std::string_view hex) {
  const auto rgb = parse_window_bg(hex);
  // Text of the wrong length leaves the present background as it is.
  if (window != nullptr && rgb) {
    window->set_background(rgb->red, rgb->green, rgb->blue);
  }
}

} // namespace norvak_app
