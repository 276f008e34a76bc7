// Band signatures: one 64-bit hash per horizontal band of a page, over the
// items whose pixels can reach that band, so that after an edit only the
// bands whose content changed are drawn again.
#pragma once

#include <cstdint>
#include <vector>

#include "layout/result.h"
#include "snapshot/fontset.h"

namespace snapshot {

// Signatures of the bands of `band_rows` pixel rows (0 counts as 1) of a
// page at scale s, band 0 at the top. Glyph runs cover the rows their face
// can ink (run_row_span), which is why the font set is needed; pictures and
// backgrounds enter by a digest of their data, so a picture replaced by
// another of the same length changes the bands it covers.
std::vector<uint64_t> strip_signatures(const layout::Page& page, const layout::LayoutResult& layout,
                                       const fontset::FontSet& fonts, float s, uint32_t band_rows);

} // namespace snapshot
