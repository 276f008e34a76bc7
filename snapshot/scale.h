// Resampling of page backgrounds and pictures to the size they take on the
// page: an optional whole-factor box reduction, then a Lanczos filter with
// a = 2. Backgrounds use normalised, separable weights; pictures weigh every
// source pixel of a destination pixel's window directly and keep a float
// alpha, which the renderer blends with.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "snapshot/image.h"

namespace snapshot {

// Largest destination the scalers allocate: as many pixels as a decoded
// picture may have, and no side beyond 32768 pixels. A larger request (a
// picture whose attributes ask for millions of pixels per side) is refused.
inline constexpr uint64_t kMaxScaledPixels = kDefaultMaxImagePixels;
inline constexpr uint32_t kMaxScaledSide = 32768;
bool scaled_size_allowed(uint32_t width, uint32_t height);

// The Lanczos kernel with a = 2 at distance x >= 0, in filter units.
float lanczos2(float x);

// Weights of one axis of background scaling: destination index i takes
// source indices starts[i] .. starts[i] + taps - 1 with the weights
// weights[i * taps ...] (0 beyond the source), normalised to sum 1.
struct AxisWeights {
  std::vector<int32_t> starts;
  uint32_t taps = 0;
  std::vector<float> weights;
};
AxisWeights scaled_bg_cached(uint32_t src, uint32_t dst);

// A background resampled to width x height (RGBA, straight alpha); nothing
// for an empty source, a zero size, or a size scaled_size_allowed refuses.
std::optional<DecodedImage> scale_background(const DecodedImage& source, uint32_t width,
                                             uint32_t height);

// One pixel of a scaled picture: 8-bit colour and a float alpha in 0..1.
struct PicturePixel {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  float a = 0;
  bool operator==(const PicturePixel&) const = default;
};
struct ScaledPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<PicturePixel> pixels; // row-major, width * height
  // The size the caches count for it: 8 bytes a pixel.
  uint64_t byte_count() const { return uint64_t{width} * height * 8; }
};
// A picture resampled to width x height; nothing as for scale_background.
std::optional<ScaledPicture> scale_picture(const DecodedImage& source, uint32_t width,
                                           uint32_t height);
// The Lanczos step of scale_picture alone, for a source already reduced by
// picture_prereduction's factors for this size: the same pixels as
// scale_picture gives from the unreduced picture.
std::optional<ScaledPicture> scale_picture_prereduced(const DecodedImage& reduced, uint32_t width,
                                                      uint32_t height);

// The per-axis box factors the picture scaler reduces a source by first
// (1 when it does not reduce).
struct BoxFactors {
  uint32_t fx = 1;
  uint32_t fy = 1;
};
BoxFactors picture_prereduction(uint32_t src_w, uint32_t src_h, uint32_t dst_w, uint32_t dst_h);
BoxFactors background_prereduction(uint32_t src_w, uint32_t src_h, uint32_t dst_w, uint32_t dst_h);

} // namespace snapshot
