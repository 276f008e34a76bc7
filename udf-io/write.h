// Writing UDF files: the content.xml text of a document, and the zip
// container with content.xml first and the preserved entries after it (or
// the bare text again for a document read from a bare content.xml).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "udf-io/error.h"
#include "udf-model/document.h"

namespace udf_io::write {

// The deflate levels of a normal and of a fast save.
inline constexpr int kNormalLevel = 6;
inline constexpr int kFastLevel = 1;

// The whole content.xml text. Cannot fail; the same document always gives
// the same bytes.
std::string write_content_xml(const udf_model::Document& doc);

// Appends one block element (recursively) to `out`. `offset` is the running
// text offset given to empty paragraphs and page breaks; it starts at 0 for
// the element tree and is carried through cells and child blocks.
void write_element(std::string& out, const udf_model::Element& element, udf_model::Offset& offset);
void write_paragraph(std::string& out, const udf_model::Paragraph& paragraph,
                     udf_model::Offset& offset);

// Appends ` name="value"` with the value escaped.
void attr(std::string& out, std::string_view name, std::string_view value);
// Appends the text with " & < > escaped.
void push_escaped(std::string& out, std::string_view text);
// Appends every entry of the map in key order, except keys beginning with
// "$", keys that are no XML name (they would make the file unreadable) and
// the names in `written`, which the element already carries from typed
// fields (a second attribute of the same name would be rejected on reading).
void write_raw(std::string& out, const udf_model::AttrMap& attrs,
               std::span<const std::string_view> written = {});

// Number rule of content.xml: integral values without a point ("20", "-0"
// as "0"), others as the shortest positional decimal that reads back to the
// same value at the value's own precision ("42.52", "0.0000001"); "NaN",
// "inf", "-inf".
std::string number_text(double value);
std::string number_text(float value);

// The UDF file's bytes at the normal level (6) or the fast level (1).
std::expected<std::vector<uint8_t>, Error> write_udf(const udf_model::Document& doc);
std::expected<std::vector<uint8_t>, Error> write_udf_fast(const udf_model::Document& doc);
// Same with a given deflate level; none means the normal level.
std::expected<std::vector<uint8_t>, Error> write_udf_level(const udf_model::Document& doc,
                                                           std::optional<int> level);

} // namespace udf_io::write
