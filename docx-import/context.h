// The state of one Word import, lent by the entry to the body, table,
// paragraph and run converters: the one document text they all append to,
// the counts, and read-only views of what was read from the package.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf.h"
#include "docx-import/docx_import.h"
#include "docx-import/numbering.h"
#include "docx-import/package.h"
#include "docx-import/styles.h"

namespace docx_import {

// Tables open at once; a table opened inside this many fails the import.
inline constexpr uint32_t kMaxTableDepth = 64;

struct ImportContext {
  std::string text;           // the document text being built (UTF-8)
  std::size_t text_chars = 0; // its length in characters, kept as it grows
  ImportStats stats;
  const RelationshipMap& relationships;
  const MediaParts& media;
  const NumberingTable& numbering;
  const StyleTable& styles;
  const VectorConverter& vector_converter; // empty: none
  uint32_t depth = 0;                      // tables currently open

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
};

} // namespace docx_import
