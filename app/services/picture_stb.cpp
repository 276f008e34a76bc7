// stb_image for image optimisation: memory input only, the four formats the
// optimisation reads besides TIFF.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include "stb_image.h"

#include <climits>
#include <cstring>
#include <memory>

#include "app/services/picture_stb.h"
#include "snapshot/image.h"

namespace norvak_app::imgopt::internal {
namespace {

struct StbFree {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

// stb reads a JPEG's Huffman tables while it reads the header, and trusts
// their code counts: the renderer's check of them comes before any call.
bool readable(std::span<const uint8_t> file) {
  return !file.empty() && file.size() <= static_cast<std::size_t>(INT_MAX) &&
         snapshot::jpeg_tables_sound(file);
}

} // namespace

std::optional<PictureHeader> stb_header(std::span<const uint8_t> file) {
  if (!readable(file)) {
    return std::nullopt;
  }
  const int size = static_cast<int>(file.size());
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(file.data(), size, &w, &h, &n) || w <= 0 || h <= 0 || n < 1 || n > 4) {
    return std::nullopt;
  }
  const uint64_t sample_bytes = stbi_is_16_bit_from_memory(file.data(), size) ? 2 : 1;
  PictureHeader header{static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<uint32_t>(n),
                       0};
  // GIF frames are decoded as RGBA whatever the header says.
  const bool gif = file.size() >= 4 && std::memcmp(file.data(), "GIF8", 4) == 0;
  const uint64_t channels = gif ? 4 : header.channels;
  header.decoded_bytes = uint64_t{header.width} * header.height * channels * sample_bytes;
  return header;
}

std::optional<Picture> stb_decode(std::span<const uint8_t> file) {
  if (!readable(file)) {
    return std::nullopt;
  }
  int w = 0, h = 0, n = 0;
  std::unique_ptr<stbi_uc, StbFree> pixels(
      stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 0));
  if (!pixels || w <= 0 || h <= 0 || n < 1 || n > 4) {
    return std::nullopt;
  }
  Picture picture{static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<uint32_t>(n), {}};
  const std::size_t size = std::size_t{picture.width} * picture.height * picture.channels;
  picture.samples.assign(pixels.get(), pixels.get() + size);
  return picture;
}

} // namespace norvak_app::imgopt::internal
