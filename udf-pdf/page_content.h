// One laid-out page as the operators of its content stream, painted in a
// fixed order (background, fills, highlights, lines, borders, pictures,
// text, overlays) so that text stays above everything but the overlays the
// layout puts on top.
#pragma once

#include <string>

#include "layout/result.h"
#include "udf-pdf/pdf_writer.h"
#include "udf-pdf/resources.h"

namespace udf_pdf::export_ {

// The uncompressed content of `page` on a page `page_height` points high,
// every colour in DeviceRGB or, with Colours::grey, as its grey in
// DeviceGray.
std::string write_page_content(const layout::Page& page, const PagePlacements& placements,
                               const FontTable& fonts, float page_height,
                               Colours colours = Colours::rgb);

// x1 y1 m, x2 y2 l, S: one segment in PDF coordinates, in the colour and
// width set before.
void stroke_line(ContentWriter& content, float x1, float y1, float x2, float y2);

// The DeviceRGB components of 0xRRGGBB, each channel / 255 in float.
struct RgbComponents {
  float r = 0, g = 0, b = 0;
};
RgbComponents rgb_components(uint32_t rgb);

} // namespace udf_pdf::export_
