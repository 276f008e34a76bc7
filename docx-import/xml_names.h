// How every reader of the Word import looks at XML: elements and attributes
// by their local names (w:p, p and x:p are one element), attribute values as
// written, and the small number readers that Word's attribute texts need.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/xml_reader.h"

namespace docx_import {

// The local name of a start or empty-element tag: the name decoded as UTF-8
// (U+FFFD for invalid bytes), then everything after the first ":".
std::string start_local_name(const base::XmlEvent& tag);

// The same rule for the raw name of an end tag (or any qualified name).
std::string end_local_name(std::string_view raw_name);

// The value of the first attribute of `tag` whose local name is `wanted`,
// as written (entity references not expanded, invalid UTF-8 replaced).
// Attributes that cannot be parsed, and repeats of a name already seen, are
// passed over. Never fails.
std::optional<std::string> attr_value(const base::XmlEvent& tag, std::string_view wanted);

// The same, comparing whole attribute names (prefix included).
std::optional<std::string> attr_value_by_full_name(const base::XmlEvent& tag,
                                                   std::string_view wanted);

// Decimal floating-point text: an optional sign, digits with an optional
// fraction and exponent, nothing around it. Out-of-range values do not parse.
std::optional<float> parse_f32(std::string_view text);
std::optional<double> parse_f64(std::string_view text);

// An unsigned decimal: one optional "+", then digits only, within 64 bits.
std::optional<uint64_t> parse_u64(std::string_view text);

// Word's on/off value: absent, or anything but "0" and "false", is on.
bool on_off(const std::optional<std::string>& val);

// Reads events up to and including the end tag that closes the element whose
// start tag was just read (the reader's depth after that start is
// `depth_inside`). Gives the reader's error when it fails; end of input ends
// the skip.
std::expected<void, base::Error> skip_element(base::XmlReader& reader, std::size_t depth_inside);

} // namespace docx_import
