// The text gamma table: page text coverage is mapped through it once, when a
// glyph enters the renderer's cache, so that text looks heavier than its
// linear coverage. Barcode captions and the overlay stamp stay linear.
#pragma once

#include <array>
#include <cstdint>

namespace raster {

// Entry i is the displayed coverage for linear coverage i:
// trunc(clamp((i / 255)^0.72 × 255 + 0.5, 0, 255)) in 32-bit floats. Built on
// first use (thread-safe) and never changed.
const std::array<uint8_t, 256>& gamma_lut();

} // namespace raster
