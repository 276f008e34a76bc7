// Pages drawn by poppler (pdftoppm) against the same pages drawn by our own
// renderer: what the PDF tests and the printing tests use to tell that a
// file shows what the program shows.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "snapshot/canvas.h"
#include "snapshot/image.h"

namespace pdf_test {

// The tolerance of the pdftoppm comparison. The two rasterisers differ in
// glyph antialiasing and text gamma (poppler draws stems lighter), in where
// a stroke's half pixel lands and in picture resampling, so pages are not
// compared pixel for pixel: both are averaged over blocks of 8 × 8 pixels
// (6 points) and each block's worst channel may differ by at most 80 of
// 255, with at most 0.5 % of the blocks beyond 48. Dense text differs by
// up to about 50 a block; a missing or misplaced word, rule, picture or
// colour gives 80 to 250.
constexpr uint32_t kBlockPx = 8;
constexpr double kMaxBlockDifference = 80.0;
constexpr double kLooseBlockDifference = 48.0;
constexpr double kMaxLooseShare = 0.005;

struct PixelStats {
  double worst = 0;       // largest block difference
  double loose_share = 0; // share of blocks beyond kLooseBlockDifference
  bool same_size = false;
};

// Block differences over the area both pictures cover (from their top-left
// corners); `same_size` tells whether that is all of both.
inline PixelStats compare(const snapshot::DecodedImage& pdf, const snapshot::Canvas& ours) {
  PixelStats s;
  s.same_size = pdf.width == ours.width && pdf.height == ours.height;
  const uint32_t bw = std::min(pdf.width, ours.width) / kBlockPx;
  const uint32_t bh = std::min(pdf.height, ours.height) / kBlockPx;
  std::size_t loose = 0;
  for (uint32_t by = 0; by < bh; ++by) {
    for (uint32_t bx = 0; bx < bw; ++bx) {
      double sa[3] = {0, 0, 0}, sb[3] = {0, 0, 0};
      for (uint32_t y = by * kBlockPx; y < (by + 1) * kBlockPx; ++y) {
        for (uint32_t x = bx * kBlockPx; x < (bx + 1) * kBlockPx; ++x) {
          const uint8_t* p = &pdf.rgba[(std::size_t{y} * pdf.width + x) * 4];
          const snapshot::Rgb& o = ours.at(x, y);
          sa[0] += p[0], sa[1] += p[1], sa[2] += p[2];
          sb[0] += o.r, sb[1] += o.g, sb[2] += o.b;
        }
      }
      double d = 0;
      for (int c = 0; c < 3; ++c) {
        d = std::max(d, std::fabs(sa[c] - sb[c]) / (kBlockPx * kBlockPx));
      }
      s.worst = std::max(s.worst, d);
      loose += d > kLooseBlockDifference;
    }
  }
  s.loose_share = static_cast<double>(loose) / std::max(1.0, static_cast<double>(bw) * bh);
  return s;
}

// The renderer draws a one-pixel grey frame around each page that is no
// part of the document; it is painted white before comparing.
inline void clear_frame(snapshot::Canvas& c) {
  for (uint32_t x = 0; x < c.width; ++x) {
    c.at(x, 0) = c.at(x, c.height - 1) = snapshot::kWhite;
  }
  for (uint32_t y = 0; y < c.height; ++y) {
    c.at(0, y) = c.at(c.width - 1, y) = snapshot::kWhite;
  }
}

} // namespace pdf_test
