// A PDF of page pictures, as printing sends it to a printer or writes it to
// a file: each page shows one picture placed on it, and a picture that
// several pages show (copies) is stored once. Pictures are 8-bit RGB or
// grey samples, kept lossless (DEFLATE at the normal level: a page at 300
// dots per inch is 26 MB of samples).
//
//   udf_pdf::ImagePdf pdf;
//   const auto picture = pdf.add_image(w, h, 3, rgb);
//   pdf.add_page(595.28f, 841.89f, *picture, {0, 0, 595.28f, 841.89f});
//   std::vector<uint8_t> file = pdf.finish();
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "udf-pdf/pdf_writer.h"

namespace udf_pdf {

// Where a picture lies on its page, in points from the page's top-left
// corner; what falls outside the page is cut by the page's edges.
struct ImagePlacement {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

class ImagePdf {
public:
  // Stores a picture of `channels` (3: RGB, 1: grey) samples a pixel, rows
  // top to bottom; gives its number for add_page. Nothing when the samples
  // are short, `channels` is neither 1 nor 3, or the object numbers run out.
  std::optional<uint32_t> add_image(uint32_t width, uint32_t height, uint32_t channels,
                                    std::span<const uint8_t> samples);

  // Appends a page of width × height points showing picture `image`. False
  // (and no page) for an unknown picture or when the numbers run out.
  bool add_page(float width, float height, uint32_t image, const ImagePlacement& placement);

  std::size_t page_count() const { return pages_.size(); }

  // The whole file; the object is empty afterwards.
  std::vector<uint8_t> finish();

private:
  PdfWriter writer_;
  int32_t next_id_ = 3; // 1 is the catalog, 2 the page tree
  std::vector<int32_t> images_;
  std::vector<int32_t> pages_;
};

} // namespace udf_pdf
