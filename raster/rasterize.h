// Turns a TrueType glyph outline into an 8-bit coverage mask at a pixel size:
// quadratic curves flattened into edges, four sub-rows per pixel row with
// exact horizontal span coverage under the non-zero winding rule.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "font/font.h"

namespace raster {

// Outline points as the font reader gives them: font units, y up, with an
// on-curve flag (clear for a quadratic control point).
using OutlinePoint = font::OutlinePoint;
using Contour = font::Contour;

// A one-colour mask placed relative to the pen position on the baseline.
struct Coverage {
  std::vector<uint8_t> data; // width × height values, row-major, top row first
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t left = 0; // column of the mask's left edge from the pen, pixels
  int32_t top = 0;  // row of the mask's top edge from the baseline, y down
  bool empty() const { return width == 0 || height == 0; }
  bool operator==(const Coverage&) const = default;
};

// Masks above this many pixels are not made: such sizes come only from
// absurd font sizes or scales, and the mask would exhaust memory.
inline constexpr uint64_t kMaxMaskPixels = uint64_t{1} << 26;

// The coverage of `outline` at `size_px` pixels per em. Never fails: an
// outline without usable contours, a zero units-per-em or a mask larger than
// kMaxMaskPixels gives the empty coverage.
Coverage rasterize(const font::Outline& outline, uint16_t units_per_em, float size_px);

} // namespace raster
