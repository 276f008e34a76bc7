// Reading UDF files: the zip container or a bare content.xml, decoded and
// parsed into a udf_model::Document. parse_udf is what every caller uses to
// open a document; the other two are its steps, public for tools and tests.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "udf-io/error.h"
#include "udf-model/document.h"

namespace udf_io {

// The document in the file's bytes: content.xml parsed (template data
// filled in), every other zip entry but sign.sgn kept in `extra_parts`, and
// `bare` set when the bytes were a bare content.xml rather than a zip. A
// document beyond a reading limit (udf-model/limits.h) is an Xml error that
// names the limit; text that looks like a bare content.xml but is in another
// encoding is a Container error that says so.
std::expected<udf_model::Document, Error> parse_udf(std::span<const uint8_t> bytes);

// The text of content.xml (UTF-8 checked), from the zip entry or a bare file.
// Errors are always Container.
std::expected<std::string, Error> read_content_xml(std::span<const uint8_t> bytes);

// The decoded text when the bytes are a bare content.xml: UTF-8 with or
// without a byte order mark, or UTF-16 with one, whose first character after
// white space is "<". Decoding is strict.
std::optional<std::string> bare_content_xml(std::span<const uint8_t> bytes);

namespace parse {

// The nesting limit of block lists below <elements>.
inline constexpr std::size_t kMaxBlockDepth = 64;

// The document of a content.xml text, after the template data pass. Leaves
// `extra_parts` empty and `bare` false. Errors are Xml or UnsupportedFormat.
std::expected<udf_model::Document, Error> parse_content_xml(std::string_view xml);

}  // namespace parse
}  // namespace udf_io
