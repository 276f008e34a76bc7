// The attribute names of content.xml, named once for the reader, the writer,
// the editor and the layout, and the one lookup of a kept attribute. The
// spellings are the format's own: stored files rely on each letter.
#pragma once

#include <optional>
#include <string_view>

#include "udf-model/document.h"

namespace udf_model {

// ---- Every inline item and text run ----
inline constexpr std::string_view kStartOffsetKey = "startOffset";
inline constexpr std::string_view kLengthKey = "length";

// ---- Character style of a text run ----
inline constexpr std::string_view kFamilyKey = "family";
inline constexpr std::string_view kSizeKey = "size";
inline constexpr std::string_view kBoldKey = "bold";
inline constexpr std::string_view kItalicKey = "italic";
inline constexpr std::string_view kUnderlineKey = "underline";
inline constexpr std::string_view kStrikethroughKey = "strikethrough";
inline constexpr std::string_view kSuperscriptKey = "superscript";
inline constexpr std::string_view kSubscriptKey = "subscript";
inline constexpr std::string_view kForegroundKey = "foreground";
// Also a cell's fill and a header's or footer's fill.
inline constexpr std::string_view kBackgroundKey = "background";

// ---- Paragraph style ----
inline constexpr std::string_view kAlignmentKey = "Alignment";
inline constexpr std::string_view kLeftIndentKey = "LeftIndent";
inline constexpr std::string_view kRightIndentKey = "RightIndent";
inline constexpr std::string_view kFirstLineIndentKey = "FirstLineIndent";
inline constexpr std::string_view kSpaceAboveKey = "SpaceAbove";
inline constexpr std::string_view kSpaceBelowKey = "SpaceBelow";
inline constexpr std::string_view kLineSpacingKey = "LineSpacing";
inline constexpr std::string_view kTabSetKey = "TabSet";
inline constexpr std::string_view kBulletedKey = "Bulleted";
inline constexpr std::string_view kNumberedKey = "Numbered";
inline constexpr std::string_view kPageBreakBeforeKey = "PageBreakBefore";
inline constexpr std::string_view kHangingKey = "Hanging";
inline constexpr std::string_view kNumberTypeKey = "NumberType";
inline constexpr std::string_view kListLevelKey = "ListLevel";

// ---- Page format ----
inline constexpr std::string_view kMediaSizeNameKey = "mediaSizeName";
inline constexpr std::string_view kPaperOrientationKey = "paperOrientation";
inline constexpr std::string_view kLeftMarginKey = "leftMargin";
inline constexpr std::string_view kRightMarginKey = "rightMargin";
inline constexpr std::string_view kTopMarginKey = "topMargin";
inline constexpr std::string_view kBottomMarginKey = "bottomMargin";
inline constexpr std::string_view kHeaderOffsetKey = "headerFOffset";
inline constexpr std::string_view kFooterOffsetKey = "footerFOffset";

// ---- Template, element list and styles ----
inline constexpr std::string_view kFormatIdKey = "format_id";
inline constexpr std::string_view kResolverKey = "resolver";
inline constexpr std::string_view kStyleNameKey = "name";

// ---- Tables ----
inline constexpr std::string_view kColumnCountKey = "columnCount";
inline constexpr std::string_view kColumnSpansKey = "columnSpans"; // table weights, row widths
inline constexpr std::string_view kCellSpanKey = "cellSpan";
inline constexpr std::string_view kTableBorderKey = "border";

// ---- Inline objects and links ----
inline constexpr std::string_view kImageDataKey = "imageData";
inline constexpr std::string_view kWidthKey = "width";
inline constexpr std::string_view kHeightKey = "height";
inline constexpr std::string_view kImageBorderKey = "imageBorder";
inline constexpr std::string_view kLatexSourceKey = "latexSource";
inline constexpr std::string_view kFormulaSizeKey = "formulaSize";
inline constexpr std::string_view kFormulaDescentKey = "formulaDescent";
inline constexpr std::string_view kBarcodeDataKey = "barcodeData";
inline constexpr std::string_view kUrlLinkKey = "urlLinkData";

// ---- Header and footer; the footer's page-number settings ----
inline constexpr std::string_view kStartPageKey = "startPage";
inline constexpr std::string_view kPageNumberSpecKey = "pageNumber-spec";
inline constexpr std::string_view kPageNumberColorKey = "pageNumber-color";
inline constexpr std::string_view kPageNumberFontFaceKey = "pageNumber-fontFace";
inline constexpr std::string_view kPageNumberFontSizeKey = "pageNumber-fontSize";
inline constexpr std::string_view kPageNumberForeStrKey = "pageNumber-foreStr";
inline constexpr std::string_view kPageNumberAfterStrKey = "pageNumber-afterStr";
// "seperator" is misspelled in the format itself; stored files rely on it.
inline constexpr std::string_view kPageNumberSeparatorKey = "pageNumber-seperator";
inline constexpr std::string_view kPageNumberStartKey = "pageNumber-pageStartNumStr";
inline constexpr std::string_view kPageNumberBoldKey = "pageNumber-fontBold";
inline constexpr std::string_view kPageNumberItalicKey = "pageNumber-fontItalic";

// The kept value of `key`, untrimmed; none when the map has no such entry.
inline std::optional<std::string_view> find_attr(const AttrMap& attrs, std::string_view key) {
  const auto it = attrs.find(key);
  if (it == attrs.end()) {
    return std::nullopt;
  }
  return it->second.view();
}

} // namespace udf_model
