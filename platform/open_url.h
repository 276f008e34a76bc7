// Opening a web address in the user's browser: Windows' URL protocol
// handler (rundll32 url.dll,FileProtocolHandler) is xdg-open here, started
// with the address as its one argument, never through a shell.
#pragma once

#include <expected>
#include <string_view>

namespace platform {

// True when `url` begins with "https://" or "http://", byte for byte (the
// scheme in lower case): the only addresses the programs hand to a browser.
bool is_web_address(std::string_view url);

// Starts xdg-open with `url` and does not wait for it; errno when it cannot
// be started. The caller checks the address first.
std::expected<void, int> open_in_browser(std::string_view url);

} // namespace platform
