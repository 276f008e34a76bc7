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

// Text of a text event: strict UTF-8, then the predefined entities and
// character references expanded, and the characters XML forbids left out.
std::expected<std::string, base::Error> decode_text(std::string_view raw);

// A start, empty-element or end tag with its local name.
struct Tag {
  base::XmlEvent event;
  std::string name;
  bool is_start() const { return event.type == base::XmlEventType::Start; }
  bool is_end() const { return event.type == base::XmlEventType::End; }
};

// The next tag, passing over text and the other events; nothing at the end
// of the input.
std::expected<std::optional<Tag>, base::Error> next_tag(base::XmlReader& reader);

// Hands every start and empty-element tag up to the first end tag named
// `end` (or the end of the input) to `on_tag`, which may read on from the
// reader itself and returns std::expected<void, base::Error>.
template <typename OnTag>
std::expected<void, base::Error> for_each_tag_until(base::XmlReader& reader, std::string_view end,
                                                    OnTag&& on_tag) {
  while (true) {
    auto tag = next_tag(reader);
    if (!tag) {
      return std::unexpected(std::move(tag.error()));
    }
    if (!*tag || ((*tag)->is_end() && (*tag)->name == end)) {
      return {};
    }
    if ((*tag)->is_end()) {
      continue;
    }
    if (auto ok = on_tag(**tag); !ok) {
      return ok;
    }
  }
}

// Reads events up to and including the end tag that closes the element whose
// start tag was just read (the reader's depth after that start is
// `depth_inside`). Gives the reader's error when it fails; end of input ends
// the skip.
std::expected<void, base::Error> skip_element(base::XmlReader& reader, std::size_t depth_inside);

} // namespace docx_import
