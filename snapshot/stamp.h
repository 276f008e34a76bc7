// The registry-number stamp: the layout's overlay text, rotated by 40
// degrees in bold blue Arial, tiled over every rendered page at a low
// opacity. The rotated mask is built once per text and size and kept in a
// small process-wide cache.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "layout/result.h"
#include "snapshot/canvas.h"
#include "snapshot/fontset.h"

namespace snapshot {

inline constexpr float kStampSizePt = 22.0f;
// A mask above this many pixels (a registry number of thousands of
// characters) is not built: nothing is stamped.
inline constexpr uint64_t kMaxStampMaskPixels = uint64_t{1} << 24;

// The rotated text: DW × DH values; pixel (0, 0) lies at (−ox, −oy) from
// the pen origin on the baseline.
struct OverlayMask {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> data;
  float ox = 0;
  float oy = 0;
};

// The mask of `text` at `size_px`, from the cache or built and inserted;
// null when the text gives no ink.
std::shared_ptr<const OverlayMask> overlay_mask(const fontset::FontSet& fonts,
                                                std::string_view text, float size_px);

// Stamps the layout's overlay text (if any) onto `canvas`, which holds the
// page rows y0..y1−1 at scale s.
void stamp_overlay(Canvas& canvas, const fontset::FontSet& fonts,
                   const layout::LayoutResult& layout, float s, uint32_t y0, uint32_t y1);

std::size_t overlay_cache_size();
void clear_overlay_cache();

} // namespace snapshot
