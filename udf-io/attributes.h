// The attribute vocabulary of content.xml on the reading side: collecting a
// tag's attributes into a map, and taking typed values out of it. A value
// that is read into a typed field leaves the map; one that does not parse
// stays there so that the writer puts it back unchanged.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/xml_reader.h"
#include "udf-io/error.h"
#include "udf-model/document.h"

namespace udf_io::parse {

// A tag's attributes while the tag is read, before what no typed field takes
// becomes the model's map. Names and values are views: into the XML text,
// or, for a value with entity references, into decoded text held here. One
// list serves every tag of a read (collect() reuses its storage), so reading
// a tag allocates nothing but what the model keeps.
class AttrList {
public:
  struct Entry {
    std::string_view name;
    std::string_view value; // unescaped
  };

  // The attributes of a start or empty-element tag, unescaped, replacing
  // what the list held. A malformed or repeated attribute, or an unknown
  // entity in a value, is an Xml error with the XML reader's message.
  std::expected<void, Error> collect(const base::XmlReader& reader, const base::XmlEvent& tag);

  // The value of `name`, or none.
  std::optional<std::string_view> find(std::string_view name) const;
  // Removes `name` if present.
  void erase(std::string_view name);
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // What is left, as the model's map.
  udf_model::AttrMap to_map() const;

private:
  std::vector<Entry> entries_;
  std::vector<base::XmlAttribute> raw_;
  std::string decoded_;
  std::vector<std::size_t> decoded_ends_; // where each decoded value ends in decoded_
};

// The typed value when `name` is present and parses (the entry then leaves
// the map), else none (the entry stays).
//
// Offsets: the unsigned grammar over 64 bits in both targets, then capped to
// udf_model::kMaxFileOffset, so a file gives the same document natively and
// in the engine module (a 32-bit offset could not hold every parsed value).
std::optional<udf_model::Offset> take_usize(udf_model::AttrMap& attrs, std::string_view name);
std::optional<uint8_t> take_u8(udf_model::AttrMap& attrs, std::string_view name);
std::optional<uint16_t> take_u16(udf_model::AttrMap& attrs, std::string_view name);
std::optional<int64_t> take_i64(udf_model::AttrMap& attrs, std::string_view name);
// Finite values only: inf, nan and values that overflow the type stay.
std::optional<float> take_f32(udf_model::AttrMap& attrs, std::string_view name);
std::optional<double> take_f64(udf_model::AttrMap& attrs, std::string_view name);
std::optional<udf_model::Color> take_color(udf_model::AttrMap& attrs, std::string_view name);
// None when absent; a present entry always leaves the map and gives whether
// its value is exactly "true".
std::optional<bool> take_bool(udf_model::AttrMap& attrs, std::string_view name);

// The page format from a pageFormat map (consumed: what is left becomes
// `extras`); no background image.
udf_model::PageFormat page_from_raw(udf_model::AttrMap attrs);
udf_model::PageFormat page_from_raw(AttrList& attrs);

// The character style of a text run; its attributes leave `attrs`.
udf_model::CharStyle char_style_from_raw(udf_model::AttrMap& attrs);
udf_model::CharStyle char_style_from_raw(AttrList& attrs);

// The typed paragraph attributes; what is left in `attrs` is the paragraph's map.
udf_model::ParagraphStyle paragraph_style_from_raw(udf_model::AttrMap& attrs);
udf_model::ParagraphStyle paragraph_style_from_raw(AttrList& attrs);

// An inline item from a child element of a paragraph: content, space, tab
// and field are text runs (a field marked with "$ename"), any other name a
// kept inline item.
udf_model::Inline make_inline(std::string_view name, udf_model::AttrMap attrs);
udf_model::Inline make_inline(std::string_view name, AttrList& attrs);

// The column count of a table tag, 0 when it does not parse. The entry
// always leaves the list: an unparsable count would otherwise be written
// twice.
uint16_t take_column_count(AttrList& attrs);

} // namespace udf_io::parse
