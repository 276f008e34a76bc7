// Files dropped on the window: the drag's URI list turned into the full
// paths the page's drop event carries. Only local files count; other URIs
// (a link dragged from a browser) are left out.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace norvak_app::shell {

std::vector<std::string> paths_from_uris(std::span<const std::string> uris);

// The payload of the shell's drag-and-drop event:
// {"type": "enter" | "leave" | "drop", "paths": [...]}.
std::string drag_drop_payload(std::string_view type, std::span<const std::string> paths);

} // namespace norvak_app::shell
