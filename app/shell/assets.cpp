// Looking up and decompressing the embedded page.
#include "app/shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace norvak_app::shell {

std::optional<Asset> find_asset(std::string_view path) {
  if (path.empty() || path == "/") {
    path = "/index.html";
  }
  // Built on the first lookup and kept for the life of the process, so later lookups only scan it.
  static const std::vector<Asset> table = embedded_assets();
  const auto it =
      std::find_if(table.begin(), table.end(), [&](const Asset& a) { return a.path == path; });
  if (it == table.end()) {
    return std::nullopt;
  }
  return *it;
}

std::optional<std::vector<uint8_t>> decompress(const Asset& asset) {
  std::vector<uint8_t> out(asset.size);
  std::size_t size = out.size();
  // size goes in as the room in out and comes back as the bytes written: too long a stream fails
  // in the decoder, one too short fails the comparison.
  if (BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &size,
                              out.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != asset.size) {
    return std::nullopt;
  }
  return out;
}

} // namespace norvak_app::shell
