// The state of one Word import, lent by the entry to the body, table,
// paragraph and run converters: the one document text they all append to,
// the counts, the pictures, read-only views of what was read from the
// package, and what the document holds against the UDF reader's limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "base/utf.h"
#include "docx-import/docx_import.h"
#include "docx-import/numbering.h"
#include "docx-import/package.h"
#include "docx-import/styles.h"
#include "udf-io/limits.h"

namespace docx_import {

// Tables open at once; a table opened inside this many fails the import.
inline constexpr uint32_t kMaxTableDepth = 64;

struct ImportContext {
  std::string text;           // the document text being built (UTF-8)
  std::size_t text_chars = 0; // its length in characters, kept as it grows
  ImportStats stats;
  const RelationshipMap& relationships;
  Pictures& pictures;
  const NumberingTable& numbering;
  const StyleTable& styles;
  uint32_t depth = 0; // tables currently open
  // What the document holds so far, counted as the UDF reader counts the
  // written file, each item before it is made: the import refuses, with the
  // reader's own sentence, what the program could not open afterwards.
  udf_io::limits::ReadBudget budget;
  // Set once a limit is passed, so that the footer's conversion, which drops
  // its own faults, hands this one on.
  bool over_limit = false;

  // Appends valid UTF-8 and gives the character offset where it starts.
  std::size_t append(std::string_view s) {
    const std::size_t at = text_chars;
    text += s;
    text_chars += base::utf8_char_count(s);
    return at;
  }
  std::size_t append_char(char c) {
    text += c;
    return text_chars++;
  }

  std::expected<void, DocxError> add_element() { return counted(budget.add_element()); }
  std::expected<void, DocxError> add_cell() { return counted(budget.add_cell()); }
  std::expected<void, DocxError> add_inline() { return counted(budget.add_inline()); }
  std::expected<void, DocxError> add_attributes(std::size_t n) {
    return counted(budget.add_attributes(n));
  }
  std::expected<void, DocxError> check_text() {
    return counted(udf_io::limits::check_text(text_chars));
  }

private:
  std::expected<void, DocxError> counted(std::expected<void, udf_io::Error> ok) {
    if (ok) {
      return {};
    }
    over_limit = true;
    return std::unexpected(DocxError::xml(std::move(ok.error().message)));
  }
};

} // namespace docx_import
