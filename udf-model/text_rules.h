// Small text rules that the model's helpers and the content.xml reader and
// writer share, so both targets agree byte for byte: Unicode white-space
// trimming, the decimal grammars of attribute values, and a float parser that
// does not depend on the process locale (the desktop program's toolkit sets
// one) nor on floating from_chars (absent from the engine's libc++).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace udf_model {

// Unicode White_Space (the property, not just ASCII blanks).
bool is_unicode_space(char32_t c);
// The text without Unicode white space at either end (UTF-8 in, a view out).
std::string_view trim_unicode_space(std::string_view text);

// One or more ASCII digits after an optional "+" (and, for the signed form, an
// optional "-"); nothing else, no white space. Overflow does not parse.
std::optional<uint64_t> parse_unsigned(std::string_view text);
std::optional<int64_t> parse_signed(std::string_view text);

// Decimal floating point: optional sign, digits with an optional fraction or a
// fraction alone, optional exponent ("12", "12.5", ".5", "5.", "1e3",
// "-2.5E-1"); no white space, no hexadecimal. "inf", "infinity" and "nan" in
// any case are accepted and give those values. Correctly rounded, C locale.
std::optional<double> parse_f64(std::string_view text);
std::optional<float> parse_f32(std::string_view text);

// A comma-separated list of parse_f32 values (column weights, row widths),
// each piece trimmed of Unicode white space; pieces that do not read are
// skipped, so inf and nan stay for the caller to judge.
std::vector<float> parse_number_list(std::string_view text);

// Characters an XML 1.0 document cannot hold, in any form: the C0 controls
// other than tab, line feed and carriage return, U+FFFE, U+FFFF and the
// surrogates. The model gives none of them a meaning; the ways into a
// document's text leave them out, and the writer replaces any a file brought.
bool is_xml_char(char32_t c);
// Whether UTF-8 text holds such a character (a surrogate as its three-byte
// form, which strict UTF-8 refuses).
bool has_non_xml_chars(std::string_view text);
// The text without them.
std::string strip_non_xml_chars(std::string_view text);
// The text with each of them replaced by U+FFFD: one character for one, so
// character offsets into the text stay valid.
std::string replace_non_xml_chars(std::string_view text);

} // namespace udf_model
