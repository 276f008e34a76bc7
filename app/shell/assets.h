// The page's files carried inside norvak-app, brotli-compressed at build
// time (the folder NR_SHELL_ASSET_DIR names), and the client library
// injected before the page's scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace norvak_app::shell {

struct Asset {
  std::string_view path;         // "/index.html"
  std::string_view content_type; // "text/html; charset=utf-8"
  std::span<const uint8_t> compressed;
  std::size_t size = 0; // decompressed
};

// The table, sorted by path (generated).
std::vector<Asset> embedded_assets();

// The client library's script (generated).
std::string_view client_script();

// The asset of a path, "/" standing for "/index.html"; nothing when none.
std::optional<Asset> find_asset(std::string_view path);

// The decompressed bytes; nothing when the stream does not decode to
// exactly the recorded size.
std::optional<std::vector<uint8_t>> decompress(const Asset& asset);

} // namespace norvak_app::shell
