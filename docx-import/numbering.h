// The numbering part of a Word package ("word/numbering.xml"): for every list
// instance (numId) its levels, each with number format, level text and
// indents. The paragraph conversion derives list flags and attributes from it.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "docx-import/docx_import.h"

namespace docx_import {

// Paragraphs use list levels 0 to 8; a level whose "ilvl" lies beyond is
// dropped, so a damaged part cannot make a level list millions long.
inline constexpr std::size_t kMaxListLevels = 9;
// List instances ("num") and definitions ("abstractNum") of one part. A real
// document has a few hundred; a part with more is refused as the UDF reader
// refuses a document with too many elements.
inline constexpr std::size_t kMaxListInstances = std::size_t{64} << 10;
inline constexpr std::size_t kMaxListDefinitions = std::size_t{64} << 10;

struct NumberingLevel {
  std::string num_fmt;   // "val" of "numFmt", as written
  std::string lvl_text;  // "val" of "lvlText", as written
  float indent_left = 0; // points
  float hanging = 0;     // points

  friend bool operator==(const NumberingLevel&, const NumberingLevel&) = default;
};

// The levels of one definition by "ilvl"; gaps hold empty levels.
using NumberingLevels = std::vector<NumberingLevel>;

// numId (as written) -> the levels of its definition, shared by every
// instance of that definition (instances are many, definitions few).
using NumberingTable = std::unordered_map<std::string, std::shared_ptr<const NumberingLevels>>;

// Malformed XML ends the reading and what was read is used; more instances
// or definitions than the limits above fail with a Turkish sentence.
std::expected<NumberingTable, DocxError> build_numbering_table(std::string_view xml);

} // namespace docx_import
