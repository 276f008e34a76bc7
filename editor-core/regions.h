// The header, footer and page-number settings as the editor sees them: the
// page-number record the footer's "pageNumber-*" attributes store, and its
// text form of eleven fields that the engine interface passes around.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "udf-model/attr_keys.h"
#include "udf-model/document.h"

namespace editor_core {

// Footer attribute keys of the page-number settings.
inline constexpr std::string_view kPageNumberPrefix = "pageNumber-";
using udf_model::kPageNumberAfterStrKey;
using udf_model::kPageNumberBoldKey;
using udf_model::kPageNumberColorKey;
using udf_model::kPageNumberFontFaceKey;
using udf_model::kPageNumberFontSizeKey;
using udf_model::kPageNumberForeStrKey;
using udf_model::kPageNumberItalicKey;
using udf_model::kPageNumberSeparatorKey;
using udf_model::kPageNumberSpecKey;
using udf_model::kPageNumberStartKey;

// The number is always black; written as the signed ARGB decimal.
inline constexpr std::string_view kPageNumberColor = "-16777216";
inline constexpr std::string_view kPageNumberFontFace = "Times New Roman";
// A value some files carry in place of a spec; saved as the fallback spec.
inline constexpr std::string_view kPageNumberAutoSpec = "auto";

// A new header block carries this attribute.
inline constexpr std::string_view kHeaderBackgroundKey = udf_model::kBackgroundKey;
inline constexpr std::string_view kHeaderBackgroundNone = "-1";

// Field separator of the page-number text form (U+001F, unit separator).
inline constexpr char kPageNumberFieldSeparator = '\x1F';

// The page-number settings. The member defaults are those of an empty text
// form: centred, with the total, starting at 1, 11 pt.
struct PageNumberSpec {
  int64_t start = 1;     // number of the first page
  std::string separator; // between number and total
  std::string prefix;    // "pageNumber-foreStr"
  std::string suffix;    // "pageNumber-afterStr"
  float size = 11.0f;    // points
  bool two = true;       // show the total page count
  bool hide_first = false;
  bool hide_single = false;
  bool bold = false;
  bool italic = false;
  uint8_t align = 1; // 0 left, 1 centre, 2 right

  friend bool operator==(const PageNumberSpec&, const PageNumberSpec&) = default;
};

// The text form: align, two, separator, prefix, suffix, start, hide_first,
// hide_single, size, bold, italic joined by U+001F; booleans "1"/"0", size in
// the shortest decimal form.
std::string page_number_spec_text(const PageNumberSpec& spec);
// Reads the text form (invalid UTF-8 replaced); a missing or unreadable field
// takes its default (a missing `two` reads as true, a present one only "1").
PageNumberSpec parse_page_number_spec_text(std::string_view text);

// The spec bits the settings store: one position bit (24 left, 40 centre, 72
// right) and the total, hide-first and hide-single flags.
uint32_t page_number_bits(const PageNumberSpec& spec);

// The first top-level kept element of that name ("header" or "footer").
const udf_model::OtherElement* find_hf_element(const std::vector<udf_model::Element>& elements,
                                               bool header);
udf_model::OtherElement* find_hf_element(std::vector<udf_model::Element>& elements, bool header);

} // namespace editor_core
