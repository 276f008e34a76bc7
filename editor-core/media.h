// Pictures, barcodes and formulas in the running text: the attribute keys a
// media inline carries, the two inlines of a media paragraph, the page's
// content width for fitting pictures, and the "$...$" formula spans.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "udf-model/attr_keys.h"
#include "udf-model/document.h"

namespace editor_core {

inline constexpr std::string_view kImageName = "image";
inline constexpr std::string_view kBarcodeName = "barcode";
using udf_model::kBarcodeDataKey;
using udf_model::kFormulaDescentKey;
using udf_model::kFormulaSizeKey;
using udf_model::kHeightKey;
using udf_model::kImageBorderKey;
using udf_model::kImageDataKey;
using udf_model::kLatexSourceKey;
using udf_model::kWidthKey;

// The one character every media inline covers (U+00B8).
inline constexpr std::string_view kMediaPlaceholder = "\xC2\xB8";

// Sizes below this are raised to it by resizing; also the smallest content
// width pictures are fitted to.
inline constexpr float kMinMediaSide = 8.0f;

// One "$...$" or "$$...$$" span of the text: the trimmed source, the offset of
// the opening "$", the offset after the closing delimiter, and whether only
// blanks share its line.
struct DollarMathSpan {
  std::string latex;
  uint32_t start = 0;
  uint32_t end = 0;
  bool own_line = false;

  friend bool operator==(const DollarMathSpan&, const DollarMathSpan&) = default;
};

// The media inline at `start` and a default-style run over the line feed
// after it.
std::array<udf_model::Inline, 2> media_inlines(std::string_view name, udf_model::Offset start,
                                               udf_model::AttrMap attrs);

// Page width in the page's orientation less the visible left and right
// margins (in landscape the stored bottom and top margins), in points.
float page_content_width(const udf_model::PageFormat& page);

// The formula spans of a text, in text order (the scan behind
// Editor::dollar_math_spans).
std::vector<DollarMathSpan> find_dollar_math_spans(std::string_view text);

} // namespace editor_core
