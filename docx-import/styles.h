// The style part of a Word package ("word/styles.xml") as the import uses it:
// document defaults, paragraph and character styles with their "basedOn"
// inheritance resolved, and whether each table style draws borders. The
// Word styles never become named styles of the document; the converters lay
// their properties onto paragraphs and runs.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>

#include "docx-import/docx_import.h"
#include "docx-import/props.h"

namespace docx_import {

// A "basedOn" chain is followed for the style and at most this many
// ancestors minus one, so a loop or a very deep chain costs bounded work.
inline constexpr std::size_t kMaxStyleChain = 16;

struct StyleTable {
  RunProps default_run; // "rPr" inside "rPrDefault"
  std::unordered_map<std::string, ParagraphProps> paragraph_styles;
  // Paragraph styles and character styles alike, by style id.
  std::unordered_map<std::string, RunProps> run_styles;
  // Table style id -> its border block names a visible border.
  std::unordered_map<std::string, bool> table_borders;
  ParagraphProps default_paragraph; // "pPr" inside "pPrDefault"
  bool default_table_has_borders = false;
};

// Malformed XML ends the reading and what was read is used; empty input
// gives an empty table. A part with more styles than the UDF reader takes
// named styles fails with the reader's sentence.
std::expected<StyleTable, DocxError> build_style_table(std::string_view xml);

} // namespace docx_import
