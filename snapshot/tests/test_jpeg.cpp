// stb_image_write's JPEG encoder for the tests, kept out of our warnings.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include "stb_image_write.h"

#include "snapshot/tests/test_jpeg.h"

namespace snapshot::testing {

// Builds the file in memory: the encoder hands over its output in pieces, and appending them in
// the order they come gives the whole JPEG.
std::vector<uint8_t> make_jpeg(int width, int height, int components,
                               std::span<const uint8_t> pixels, int quality) {
  std::vector<uint8_t> out;
  // The encoder takes a plain function pointer, so the lambda captures nothing and reaches `out`
  // through ctx.
  stbi_write_jpg_to_func(
      [](void* ctx, void* data, int size) {
        auto* o = static_cast<std::vector<uint8_t>*>(ctx);
        o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &out, width, height, components, pixels.data(), quality);
  return out;
}

} // namespace snapshot::testing
