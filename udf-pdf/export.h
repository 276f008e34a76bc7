// PDF export: the bytes of a UDF document in, the bytes of a PDF file out,
// every page as the layout placed it (text in embedded TrueType subsets with
// ToUnicode maps, pictures as image objects, fills, lines and borders as
// vector drawing). Works on bytes alone; writes no file and keeps nothing
// between calls.
//
//   auto pdf = udf_pdf::export_::export_udf_to_pdf(udf_bytes, /*compress_images=*/false);
//   if (!pdf) show(pdf.error().message);
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "layout/result.h"
#include "snapshot/fontset.h"
#include "udf-pdf/parallel.h"
#include "udf-pdf/resources.h"

namespace udf_pdf::export_ {

// The first number after the catalog (1) and the page tree (2).
inline constexpr int32_t kFirstFreeObject = 3;
inline constexpr int32_t kCatalogObject = 1;
inline constexpr int32_t kPageTreeObject = 2;
// Numbers of one font group: font, descendant, descriptor, program, CMap.
inline constexpr uint32_t kFontGroupObjects = 5;

// Text of the one failure after preparation: a document so large that the
// object numbers of the file run out.
inline constexpr std::string_view kOutOfObjectNumbers =
    "PDF yazılamadı: indirect reference out of valid range";

// Parses the UDF file (zip or bare content.xml), loads the fonts of its
// families and lays it out with the verification footer off, then writes
// the PDF. Errors: "UDF parse: " and the parser's message; the font set's
// error; kOutOfObjectNumbers. `threads` as write_pdf takes it.
std::expected<std::vector<uint8_t>, base::Error> export_udf_to_pdf(std::span<const uint8_t> udf,
                                                                   bool compress_images,
                                                                   uint32_t threads = kEveryCore);

// The same, laid out with a font set the caller already holds instead of
// one loaded for the document.
std::expected<std::vector<uint8_t>, base::Error>
export_udf_to_pdf_with(std::span<const uint8_t> udf, bool compress_images,
                       const snapshot::fontset::FontSet& fonts, uint32_t threads = kEveryCore);

// The whole file for a layout made with `fonts`; `text` is the document
// text (UTF-8) whose characters the glyphs' offsets count. Pictures that do
// not decode are left out. The fonts, the pictures and the page contents
// are made on up to `threads` threads (kEveryCore: one a core); the bytes
// are the same for any number. Fails only with kOutOfObjectNumbers.
std::expected<std::vector<uint8_t>, base::Error>
write_pdf(const layout::LayoutResult& layout, const snapshot::fontset::FontSet& fonts,
          std::string_view text, bool compress_images, uint32_t threads = kEveryCore);

// What every page of a file refers to: each font and each picture of the
// document written once, and one resource dictionary naming them all.
struct SharedObjects {
  FontTable fonts;
  ImageTable images;
  Dict resources;
};

// Writes the font groups and then the picture objects of the layout's
// pages, numbered from `counter` on, in `colours`. `sizes` is the pictures'
// print-size survey when they get a target, else null. Nothing when the
// object numbers run out.
std::optional<SharedObjects> write_shared_objects(const layout::LayoutResult& layout,
                                                  const snapshot::fontset::FontSet& fonts,
                                                  std::u32string_view text, const PrintSizes* sizes,
                                                  PdfWriter& writer, ObjectCounter& counter,
                                                  Colours colours, uint32_t threads);

// The zlib-compressed content of each page named by `pages` (indices into
// the layout's pages), in that order, made on up to `threads` threads.
std::vector<std::vector<uint8_t>> compressed_contents(const layout::LayoutResult& layout,
                                                      std::span<const std::size_t> pages,
                                                      const SharedObjects& shared, Colours colours,
                                                      uint32_t threads);

// (page object, content stream) per page, the stream always the page + 1;
// the counter advances by 2 a page. Nothing when the numbers run out.
std::optional<std::vector<std::pair<int32_t, int32_t>>>
alloc_page_refs(const std::vector<layout::Page>& pages, ObjectCounter& counter);

} // namespace udf_pdf::export_
