// stb_image compiled for both targets: memory input only, PNG and JPEG only.
// The wasm build has neither thread-local storage nor SIMD.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// Zero-filled buffers: on a damaged JPEG stb leaves blocks it could not
// decode as they were allocated, and a picture must not show whatever the
// heap held before (nor differ from one decode to the next).
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(p, size) std::realloc(p, size)
#define STBI_FREE(p) std::free(p)
#if defined(__wasi__)
#define STBI_NO_THREAD_LOCALS
#define STBI_NO_SIMD
#endif
#include <cstdlib>

#include "stb_image.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "snapshot/canvas.h"
#include "snapshot/image_stb.h"

namespace snapshot::internal {

std::optional<StbInfo> stb_info(std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return std::nullopt;
  }
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n)) {
    return std::nullopt;
  }
  if (w <= 0 || h <= 0) {
    return std::nullopt;
  }
  return StbInfo{static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
}

std::optional<DecodedImage> stb_decode_rgba(std::span<const uint8_t> bytes, uint32_t fx,
                                            uint32_t fy) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return std::nullopt;
  }
  int w = 0, h = 0, n = 0;
  stbi_uc* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
  if (px == nullptr) {
    return std::nullopt;
  }
  if (w <= 0 || h <= 0) {
    stbi_image_free(px);
    return std::nullopt;
  }
  DecodedImage out;
  out.width = static_cast<uint32_t>(w);
  out.height = static_cast<uint32_t>(h);
  const std::size_t count = static_cast<std::size_t>(out.width) * out.height * 4;
  if (fx >= 2 || fy >= 2) {
    RgbaImage small =
        box_shrink_rgba({px, count}, out.width, out.height, std::max(fx, 1u), std::max(fy, 1u));
    stbi_image_free(px);
    return DecodedImage{small.width, small.height, std::move(small.rgba)};
  }
  out.rgba.assign(px, px + count);
  stbi_image_free(px);
  return out;
}

} // namespace snapshot::internal
