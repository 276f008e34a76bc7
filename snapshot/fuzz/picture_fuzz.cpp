// Fuzzes picture decoding and scaling: the header probe, decoding, the
// reduced decode of large pictures and both scalers. Besides never failing,
// the paths must agree: a picture decodes exactly when its header passes the
// caps and its data is sound, at the size the header gives; decoding reduced
// gives the box reduction of the full decode; and scaling the reduced copy
// gives the pixels scaling the full picture gives.
//   input: one control byte (target sizes), then the file
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "snapshot/canvas.h"
#include "snapshot/image.h"
#include "snapshot/scale.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) {
    return 0;
  }
  const uint8_t control = data[0];
  const std::span<const uint8_t> file(data + 1, size - 1);
  // Small caps keep each run fast; the logic is the same at any cap.
  const snapshot::DecodeOptions options{uint64_t{1} << 22};
  const auto size_of = snapshot::image_size(file, options);
  const auto image = snapshot::decode_image_bytes(file, options);
  if (!image) {
    return 0;
  }
  if (!size_of || size_of->width != image->width || size_of->height != image->height ||
      image->rgba.size() != std::size_t{image->width} * image->height * 4) {
    fail("the decoded picture and its header disagree");
  }
  const uint32_t w = 1 + (control & 0x0F) * 3;
  const uint32_t h = 1 + (control >> 4) * 3;
  const auto factors = snapshot::picture_prereduction(image->width, image->height, w, h);
  const uint32_t fx = std::max(factors.fx, 1u + (control & 1));
  const uint32_t fy = std::max(factors.fy, 1u + ((control >> 1) & 1));
  // Factors of 1 and 1 give the picture as decoded (a 1 x 1 box reduction
  // would round the colour of translucent pixels).
  const auto reduced = snapshot::decode_image_bytes_reduced(file, fx, fy, options);
  const auto shrunk =
      fx >= 2 || fy >= 2
          ? snapshot::box_shrink_rgba(image->rgba, image->width, image->height, fx, fy)
          : snapshot::RgbaImage{image->width, image->height, image->rgba};
  if (!reduced || reduced->width != shrunk.width || reduced->height != shrunk.height ||
      reduced->rgba != shrunk.rgba) {
    fail("the reduced decode differs from the box reduction");
  }
  const auto picture = snapshot::scale_picture(*image, w, h);
  if (!picture || picture->width != w || picture->height != h) {
    fail("the picture did not scale");
  }
  if (factors.fx >= 2 || factors.fy >= 2) {
    const auto exact = snapshot::decode_image_bytes_reduced(file, factors.fx, factors.fy, options);
    const auto again = exact ? snapshot::scale_picture_prereduced(*exact, w, h) : std::nullopt;
    if (!again || again->pixels != picture->pixels) {
      fail("scaling the reduced copy gave other pixels");
    }
  }
  const auto background = snapshot::scale_background(*image, h, w);
  if (!background || background->width != h || background->height != w) {
    fail("the background did not scale");
  }
  return 0;
}
