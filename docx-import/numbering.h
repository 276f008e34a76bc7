// The numbering part of a Word package ("word/numbering.xml"): for every list
// instance (numId) its levels, each with number format, level text and
// indents. The paragraph conversion derives list flags and attributes from it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace docx_import {

// Paragraphs use list levels 0 to 8; a level whose "ilvl" lies beyond is
// dropped, so a damaged part cannot make a level list millions long.
inline constexpr std::size_t kMaxListLevels = 9;

struct NumberingLevel {
  std::string num_fmt;   // "val" of "numFmt", as written
  std::string lvl_text;  // "val" of "lvlText", as written
  float indent_left = 0; // points
  float hanging = 0;     // points

  friend bool operator==(const NumberingLevel&, const NumberingLevel&) = default;
};

// numId (as written) -> levels by "ilvl"; gaps hold empty levels.
using NumberingTable = std::unordered_map<std::string, std::vector<NumberingLevel>>;

// Never fails: malformed XML ends the reading and what was read is used.
NumberingTable build_numbering_table(std::string_view xml);

} // namespace docx_import
