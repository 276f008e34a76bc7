// Headers, footers and page numbers: the "header" and "footer" elements of a
// document are laid out as blocks, measured before the body is paginated and
// copied onto every page from their start page on; the footer also carries
// the page-number settings drawn at the foot of each page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "layout/options.h"
#include "layout/result.h"
#include "udf-model/attr_keys.h"
#include "udf-model/document.h"
#include "udf-model/page_number.h"

namespace layout {

using udf_model::kPageNumberBoldKey;
using udf_model::kPageNumberColorKey;
using udf_model::kPageNumberFontFaceKey;
using udf_model::kPageNumberFontSizeKey;
using udf_model::kPageNumberItalicKey;
using udf_model::kPageNumberSpecKey;
using udf_model::kStartPageKey;
inline constexpr std::string_view kPageNumberForeKey = udf_model::kPageNumberForeStrKey;
inline constexpr std::string_view kPageNumberAfterKey = udf_model::kPageNumberAfterStrKey;
using udf_model::kPageNumberSeparatorKey;
using udf_model::kPageNumberStartKey;
inline constexpr int64_t kPageNumberStartLimit = 999999;

// The first top-level "Other" element named exactly `name` ("header" or
// "footer"); later ones are ignored.
const udf_model::OtherElement* find_hf_element(std::span<const udf_model::Element> elements,
                                               std::string_view name);

// 1-based number of the first page that shows the block: "startPage" trimmed,
// unsigned decimal with an optional "+"; missing, malformed, out of 64-bit
// range or 0 give 1. Values beyond 32 bits give the largest 32-bit value on
// both targets (a page no document reaches).
uint32_t hf_start_page(std::span<const udf_model::Element> elements, std::string_view name);

// The block of the element's child paragraphs laid out between left and
// right (tables and other children skipped); nothing when there is no such
// element or the block holds no runs, anchors or objects.
std::optional<Block> build_hf_block(std::span<const udf_model::Element> elements,
                                    std::u32string_view text, FontResolver& resolver,
                                    std::string_view name, float left, float right,
                                    const LayoutOptions& options);

// Copies the block onto every page from its start page on, moved down to
// top_y. Copied glyphs carry no source offset and no caret anchors, except on
// the start page when `active` (this block is the region being edited).
// Pages before `first` are left as they are, but count as copied onto.
void render_header_footer_content(std::vector<Page>& pages,
                                  std::span<const udf_model::Element> elements,
                                  std::u32string_view text, FontResolver& resolver,
                                  std::string_view name, float left, float right, float top_y,
                                  const LayoutOptions& options, bool active,
                                  std::size_t first = 0);

// The page-number settings of a footer element, with their defaults.
struct PageNumberSettings {
  uint32_t spec = udf_model::page_number::kFallback;
  std::string family = "Arial";
  float size = 11.0f;
  Color color{0};
  bool bold = false;
  bool italic = false;
  std::string fore;
  std::string after;
  std::string separator = " ";
  int64_t start = 1;
};

// Nothing when the footer has no "pageNumber-spec" (no page numbers).
std::optional<PageNumberSettings> page_number_settings(const udf_model::OtherElement& footer);

// The text of the number on page `index` (0-based) of `page_count` pages, or
// nothing when that page shows no number.
std::optional<std::string> page_number_text(const PageNumberSettings& settings, std::size_t index,
                                            std::size_t page_count);

// Whether the footer's page numbers read the page count ("n / last", or none
// on a document of one page), so that no page is final before the last.
bool page_numbers_read_count(std::span<const udf_model::Element> elements);

// Appends one run with the page number to every numbered page, baseline at
// page_height - footer_offset, aligned within [left, right] by the settings
// of the first top-level "footer" element. Pages before `first` are left as
// they are; a `page_count` counts that many pages in the numbers' total
// (none: as many as there are).
void add_page_numbers(std::vector<Page>& pages, std::span<const udf_model::Element> elements,
                      FontResolver& resolver, float left, float right, float page_height,
                      float footer_offset, std::size_t first = 0,
                      std::optional<std::size_t> page_count = std::nullopt);

} // namespace layout
