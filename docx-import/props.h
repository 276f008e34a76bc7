// Word paragraph and run properties: the records that document defaults,
// styles and direct formatting fill, and the two readers that turn one
// element of a "pPr" or "rPr" block into their fields. Lengths are points
// (Word's twentieths of a point and half points are converted on reading).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/xml_reader.h"
#include "udf-model/document.h"

namespace docx_import {

// Every field optional: absent means the layer does not give it.
struct ParagraphProps {
  std::optional<float> left;
  std::optional<float> right;
  std::optional<float> first_line;
  std::optional<float> hanging;
  std::optional<float> space_before;
  std::optional<float> space_after;
  // Automatic line spacing as a multiple of single spacing, minus one.
  std::optional<float> line_spacing;
  std::optional<bool> contextual_spacing;
  std::optional<uint8_t> alignment; // 0 left, 1 centre, 2 right, 3 justified
  // List membership ("numPr"), given by the paragraph or its style: the list
  // id as written ("0": no list) and the list level.
  std::optional<std::string> num_id;
  std::optional<uint64_t> list_level;

  friend bool operator==(const ParagraphProps&, const ParagraphProps&) = default;
};

struct RunProps {
  std::optional<std::string> family;
  std::optional<float> size;          // points
  std::optional<uint32_t> foreground; // 0xRRGGBB
  std::optional<uint32_t> background; // 0xRRGGBB, from the highlight
  std::optional<int8_t> vert_align;   // +1 superscript, -1 subscript, 0 baseline
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;
  std::optional<bool> strike;

  friend bool operator==(const RunProps&, const RunProps&) = default;
};

// Updates `props` from one element of a paragraph-properties block; names
// other than "jc", "ind", "spacing" and "contextualSpacing" change nothing.
void read_para_prop(const base::XmlEvent& tag, std::string_view name, ParagraphProps& props);

// Updates the list fields of `props` from an "ilvl" or "numId" element of a
// "numPr" block; other names change nothing. A level that cannot be read is
// 0; a "numId" without a value means no list, as "0" does.
void read_list_prop(const base::XmlEvent& tag, std::string_view name, ParagraphProps& props);

// Updates `props` from one element of a run-properties block; names other
// than "b", "i", "u", "sz", "color", "strike", "rFonts", "highlight" and
// "vertAlign" change nothing.
void read_run_property(const base::XmlEvent& tag, std::string_view name, RunProps& props);

// Every field that `top` gives replaces the one in `base`.
void overlay(ParagraphProps& base, const ParagraphProps& top);
void overlay(RunProps& base, const RunProps& top);

// Applies the fields `props` gives to a character style.
void apply_run_props(udf_model::CharStyle& style, const RunProps& props);

} // namespace docx_import
