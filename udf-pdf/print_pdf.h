// The document a print job sends: the pages of a laid-out document as the
// export draws them (embedded font subsets, pictures, vector drawing), each
// placed on a sheet of the printer's paper as the print dialog asked, in
// colour or in grey. Printers and CUPS take it as it is, and it is a small
// fraction of the size of page pictures.
//
//   udf_pdf::SheetSetup setup{595.28f, 841.89f, {0, 0, 595.28f, 841.89f}};
//   auto pdf = udf_pdf::write_print_pdf(layout, fonts, text, sheets, setup, nullptr);
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "layout/result.h"
#include "snapshot/fontset.h"
#include "udf-pdf/image_object.h"
#include "udf-pdf/parallel.h"

namespace udf_pdf {

// Where a document page lies on its sheet, in points from the sheet's
// top-left corner; what falls outside the sheet is cut by its edges.
struct SheetPlacement {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

struct SheetSetup {
  float width = 0; // the sheet, in points
  float height = 0;
  SheetPlacement page;
  export_::Colours colours = export_::Colours::rgb;
};

// Called before each sheet is written, with its 1-based position in the
// sheet list.
using SheetProgress = std::function<void(std::size_t position)>;

// One PDF page of the sheet's size per entry of `sheets` (0-based page
// indices in print order, repeats for copies), showing that page placed as
// `setup` says and cut to the page's own rectangle. An index at or beyond
// the page count gives no sheet, though it keeps its position. Each
// distinct page is stored once, as a form that every sheet of it draws; the
// work is done on up to `threads` threads and the bytes are the same for
// any number. Fails only with export_::kOutOfObjectNumbers.
std::expected<std::vector<uint8_t>, base::Error>
write_print_pdf(const layout::LayoutResult& layout, const snapshot::fontset::FontSet& fonts,
                std::string_view text, std::span<const uint32_t> sheets, const SheetSetup& setup,
                const SheetProgress& progress, uint32_t threads = kEveryCore);

} // namespace udf_pdf
