// Web addresses handed to xdg-open.
#include "platform/open_url.h"

#include <string>

#include "platform/process.h"

namespace platform {

bool is_web_address(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("http://");
}

std::expected<void, int> open_in_browser(std::string_view url) {
  // The view need not end in a zero byte, so the address is copied into a string of its own before
  // it becomes an argument.
  const std::string args[] = {std::string(url)};
  auto started = spawn_detached("xdg-open", args);
  if (!started) {
    return std::unexpected(started.error());
  }
  return {};
}

} // namespace platform
