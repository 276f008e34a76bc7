// The raster target of the page renderer: a white RGB canvas (8 bits a
// channel) with its two drawing primitives, its BMP and PNG encoders, the
// band update of an existing page BMP, and the box-filter downscale of RGBA
// images that the image scaler runs before resampling.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "base/error.h"
#include "raster/rasterize.h"

namespace snapshot {

// One pixel, bytes in the order red, green, blue.
struct Rgb {
  uint8_t r = 255;
  uint8_t g = 255;
  uint8_t b = 255;
  bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kWhite{255, 255, 255};

// Colours of stroke_rect and blit_coverage are packed 0x00BBGGRR (red in the
// low byte); page items carry 0xRRGGBB and swap with this first.
constexpr uint32_t rgb_to_bgr(uint32_t rgb) {
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

class Canvas {
public:
  Canvas() = default;
  // A white canvas. A size whose pixel count cannot be addressed on this
  // target gives a 0 × 0 canvas instead of a short buffer.
  Canvas(uint32_t width, uint32_t height);

  // Row-major, top row first: pixel (x, y) is pixels[y × width + x].
  std::vector<Rgb> pixels;
  uint32_t width = 0;
  uint32_t height = 0;

  std::size_t index(uint32_t x, uint32_t y) const {
    return static_cast<std::size_t>(y) * width + x;
  }
  Rgb& at(uint32_t x, uint32_t y) { return pixels[index(x, y)]; }
  const Rgb& at(uint32_t x, uint32_t y) const { return pixels[index(x, y)]; }

  // One-pixel outline of the w × h rectangle at (x, y), right column
  // x + w − 1 and bottom row y + h − 1; clipped to the canvas.
  void stroke_rect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t bgr);

  // Blends `mask` in one colour with its origin (pen position on the
  // baseline) at (x, y); clipped to the canvas.
  void blit_coverage(const raster::Coverage& mask, int32_t x, int32_t y, uint32_t bgr);

  // A complete 24-bit bottom-up BMP file (54-byte header, 2835 pixels per
  // metre, rows padded to 4 bytes).
  std::vector<uint8_t> to_bmp() const;

  // An 8-bit RGB PNG file without ancillary chunks. Fails only for a size
  // that PNG cannot hold (0 rows or columns, or more than 2^31 − 1).
  std::expected<std::vector<uint8_t>, base::Error> to_png() const;

  // Writes this canvas, which holds the page rows from `y0` on, into the
  // pixel area of a whole-page BMP made earlier by to_bmp(); header and row
  // padding are left as they are, and writes past the target are skipped.
  void write_bmp_rows(std::span<uint8_t> target, uint32_t y0, uint32_t page_width,
                      uint32_t page_height) const;
};

// Row filters of the PNG encoder: the adaptive choice per row, or none at
// all (pictures of two flat levels, where filtering gains nothing).
enum class PngRowFilter { kAdaptive, kNone };

// An 8-bit PNG of `samples` (rows top to bottom, width × channels bytes a
// row) with 1 (grey), 2 (grey + alpha), 3 (RGB) or 4 (RGBA) channels, the
// given row filters, no ancillary chunks. Fails for an empty or oversized
// image, a channel count outside 1..4 or too few samples.
std::expected<std::vector<uint8_t>, base::Error>
encode_png(std::span<const uint8_t> samples, uint32_t width, uint32_t height, uint32_t channels,
           PngRowFilter filter = PngRowFilter::kAdaptive);

// The row stride of a 24-bit BMP of this width: 3 bytes a pixel, padded up
// to a multiple of 4.
constexpr uint64_t bmp_stride(uint32_t width) {
  return (uint64_t{3} * width + 3) / 4 * 4;
}

inline constexpr uint32_t kBmpHeaderSize = 54;

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba; // 4 bytes a pixel, row-major, straight alpha
  bool operator==(const RgbaImage&) const = default;
};

// Shrinks RGBA bytes by whole factors (fx across, fy down), averaging each
// block with colour weighted by alpha so that transparent pixels do not
// darken the edges. The result is at least 1 × 1.
RgbaImage box_shrink_rgba(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                          uint32_t fx, uint32_t fy);

} // namespace snapshot
