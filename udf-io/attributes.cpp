// Reading typed attributes of content.xml: the value grammars, the defaults,
// and which attributes leave the map. The numeric grammars themselves live in
// udf-model/text_rules.h, shared with the model's tab-set parser.
#include "udf-io/attributes.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "udf-model/attr_keys.h"
#include "udf-model/text_rules.h"

namespace udf_io::parse {

using udf_model::AttrMap;

// Fills the list in two passes over the raw attributes: the first decodes values that contain
// references, the second builds the entries. Views from an earlier call end here, because decoded_
// is cleared and reused; callers must be done with one tag before collecting the next. After an
// error the list is empty.
std::expected<void, Error> AttrList::collect(const base::XmlReader& reader,
                                             const base::XmlEvent& tag) {
  entries_.clear();
  decoded_.clear();
  decoded_ends_.clear();
  if (auto ok = reader.attributes(tag, raw_); !ok) {
    return std::unexpected(Error::xml(std::move(ok.error().message)));
  }
  // Values with references are decoded into one buffer first; views into it
  // are taken once it has stopped growing.
  for (const base::XmlAttribute& a : raw_) {
    // A value without "&" needs no decoding and stays a view into the XML text, which must
    // therefore outlive the entries.
    if (a.raw_value.find('&') != std::string_view::npos) {
      if (auto ok = base::unescape_xml_append(a.raw_value, decoded_); !ok) {
        return std::unexpected(Error::xml(std::move(ok.error().message)));
      }
      // Only decoded values get an end, so the positions here count decoded values, not
      // attributes. For the values x, b&amp;c and &lt; the buffer becomes "b&c<" and the ends are
      // 3 and 4.
      decoded_ends_.push_back(decoded_.size());
    }
  }
  entries_.reserve(raw_.size());
  std::size_t next = 0;
  std::size_t from = 0;
  for (const base::XmlAttribute& a : raw_) {
    std::string_view value = a.raw_value;
    // Must pick out the same attributes as the first pass, or the ends would be matched to the
    // wrong values. With the ends 3 and 4, the first decoded value is the 3 bytes from 0 and the
    // second the 1 byte from 3.
    if (next < decoded_ends_.size() && value.find('&') != std::string_view::npos) {
      value = std::string_view(decoded_).substr(from, decoded_ends_[next] - from);
      from = decoded_ends_[next++];
    }
    entries_.push_back({a.name, value});
  }
  return {};
}

// A linear search, enough for the few attributes of a tag. The view returned stays usable after
// erase(), which moves entries but not the text they point to; collect() ends it.
std::optional<std::string_view> AttrList::find(std::string_view name) const {
  for (const Entry& e : entries_) {
    if (e.name == name) {
      return e.value;
    }
  }
  return std::nullopt;
}

void AttrList::erase(std::string_view name) {
  for (Entry& e : entries_) {
    if (e.name == name) {
      // Order is not kept: the map the rest becomes orders by key.
      e = entries_.back();
      // Popping shortens the vector being walked, so the loop has to end at once. When the match
      // is the last entry, the assignment above copies it onto itself and the pop removes it.
      entries_.pop_back();
      return;
    }
  }
}

// Builds strings of its own for the keys, so they do not depend on the XML text. The list is not
// changed and can still be read afterwards.
AttrMap AttrList::to_map() const {
  AttrMap out;
  for (const Entry& e : entries_) {
    out.emplace(std::string(e.name), udf_model::SharedText(e.value));
  }
  return out;
}

namespace {

// These two overload pairs, find_value and erase_name, are all that the templates below need to
// know about where attributes are kept. The same reading code thus serves both the model's map and
// the reusable list.
std::optional<std::string_view> find_value(const AttrMap& attrs, std::string_view name) {
  return udf_model::find_attr(attrs, name);
}
std::optional<std::string_view> find_value(const AttrList& attrs, std::string_view name) {
  return attrs.find(name);
}
void erase_name(AttrMap& attrs, std::string_view name) {
  if (auto it = attrs.find(name); it != attrs.end()) {
    attrs.erase(it);
  }
}
void erase_name(AttrList& attrs, std::string_view name) {
  attrs.erase(name);
}

// Looks `name` up, parses it with `parse`, and removes it when that succeeds.
template <class Attrs, class Parse>
auto take_with(Attrs& attrs, std::string_view name, Parse parse)
    -> decltype(parse(std::string_view())) {
  // The view may point into the entry itself, so it has to be parsed before the entry is erased.
  const auto text = find_value(attrs, name);
  if (!text) {
    return std::nullopt;
  }
  auto value = parse(*text);
  // An entry whose value does not parse is left in place, and the caller gets the same empty
  // result as for an absent name.
  if (value) {
    erase_name(attrs, name);
  }
  return value;
}

// Parses in the wide type first and then compares with the limit of T, so the cast cannot cut
// anything off. For uint8_t, "255" gives 255, while "256" gives none and its entry stays with the
// attributes.
template <class T> std::optional<T> unsigned_up_to(std::string_view text) {
  const auto v = udf_model::parse_unsigned(text);
  if (!v || *v > std::numeric_limits<T>::max()) {
    return std::nullopt;
  }
  return static_cast<T>(*v);
}

// Unlike the narrower integers, a number that is too large is not refused but lowered to the cap,
// so its entry does leave the attributes. Text that is no unsigned number gives none and stays.
template <class Attrs>
std::optional<udf_model::Offset> take_usize_in(Attrs& attrs, std::string_view name) {
  return take_with(attrs, name, [](std::string_view text) -> std::optional<udf_model::Offset> {
    const auto v = udf_model::parse_unsigned(text);
    if (!v) {
      return std::nullopt;
    }
    return static_cast<udf_model::Offset>(*v > udf_model::kMaxFileOffset ? udf_model::kMaxFileOffset
                                                                         : *v);
  });
}

// Non-finite numbers are treated as not parsed, so that layout arithmetic never meets them through
// a typed field and the original text is kept.
std::optional<float> finite_f32(std::string_view text) {
  const auto v = udf_model::parse_f32(text);
  if (!v || !std::isfinite(*v)) {
    return std::nullopt;
  }
  return v;
}

std::optional<double> finite_f64(std::string_view text) {
  const auto v = udf_model::parse_f64(text);
  if (!v || !std::isfinite(*v)) {
    return std::nullopt;
  }
  return v;
}

// Does not go through take_with, because there is no value that fails to parse: whatever is
// present counts as read and is erased. A present "1" thus gives false, which can override a
// default of true, while an absent name gives none and leaves the default alone.
template <class Attrs> std::optional<bool> take_bool_in(Attrs& attrs, std::string_view name) {
  const auto text = find_value(attrs, name);
  if (!text) {
    return std::nullopt;
  }
  const bool value = *text == "true"; // True, TRUE and 1 are false
  erase_name(attrs, name);
  return value;
}

// Starts from the default page and overwrites only what was read. A margin of "abc" keeps its
// default and the text stays in `attrs`, from where the callers move it to the extras.
template <class Attrs> udf_model::PageFormat page_from(Attrs& attrs) {
  udf_model::PageFormat page;
  // The limit is that of the field's type; no check is made here that the number names a known
  // paper size.
  if (auto v = take_with(attrs, udf_model::kMediaSizeNameKey, unsigned_up_to<uint8_t>)) {
    page.media_size = *v;
  }
  if (auto v = take_with(attrs, udf_model::kPaperOrientationKey, unsigned_up_to<uint8_t>)) {
    page.orientation = *v;
  }
  if (auto v = take_with(attrs, udf_model::kLeftMarginKey, finite_f64))
    page.left_margin = *v;
  if (auto v = take_with(attrs, udf_model::kRightMarginKey, finite_f64))
    page.right_margin = *v;
  if (auto v = take_with(attrs, udf_model::kTopMarginKey, finite_f64))
    page.top_margin = *v;
  if (auto v = take_with(attrs, udf_model::kBottomMarginKey, finite_f64))
    page.bottom_margin = *v;
  if (auto v = take_with(attrs, udf_model::kHeaderOffsetKey, finite_f64))
    page.header_offset = *v;
  if (auto v = take_with(attrs, udf_model::kFooterOffsetKey, finite_f64))
    page.footer_offset = *v;
  return page;
}

// Starts from the default style, so a field keeps its default when its attribute is absent or, for
// sizes and colours, unreadable. What is not taken stays in `attrs` for the caller to keep.
template <class Attrs> udf_model::CharStyle char_style_from(Attrs& attrs) {
  udf_model::CharStyle style = udf_model::CharStyle::default_style();
  if (auto family = find_value(attrs, udf_model::kFamilyKey)) {
    // Copied into a string before the erase, since with a map the view points into the entry that
    // is about to go.
    style.family = std::string(*family); // any text, the empty one included
    erase_name(attrs, udf_model::kFamilyKey);
  }
  if (auto v = take_with(attrs, udf_model::kSizeKey, finite_f32))
    style.size = *v;
  if (auto v = take_bool_in(attrs, udf_model::kBoldKey))
    style.bold = *v;
  if (auto v = take_bool_in(attrs, udf_model::kItalicKey))
    style.italic = *v;
  if (auto v = take_bool_in(attrs, udf_model::kUnderlineKey))
    style.underline = *v;
  if (auto v = take_bool_in(attrs, udf_model::kStrikethroughKey))
    style.strikethrough = *v;
  if (auto v = take_bool_in(attrs, udf_model::kSuperscriptKey))
    style.superscript = *v;
  if (auto v = take_bool_in(attrs, udf_model::kSubscriptKey))
    style.subscript = *v;
  if (auto v = take_with(attrs, udf_model::kForegroundKey, udf_model::Color::from_udf_int)) {
    style.foreground = *v;
  }
  if (auto v = take_with(attrs, udf_model::kBackgroundKey, udf_model::Color::from_udf_int)) {
    style.background = *v;
  }
  return style;
}

template <class Attrs> udf_model::ParagraphStyle paragraph_style_from(Attrs& attrs) {
  udf_model::ParagraphStyle style;
  if (auto v = take_with(attrs, udf_model::kAlignmentKey, udf_model::parse_signed)) {
    // Any signed number is accepted as read and leaves the attributes, but one outside 0 to 3
    // becomes 0. So "2" gives 2, "7" and "-1" give 0, and "abc" keeps the default and stays as
    // text. The range test must precede the cast: 258 would otherwise turn into 2.
    style.alignment = (*v >= 0 && *v <= 3) ? static_cast<uint8_t>(*v) : 0;
  }
  if (auto v = take_with(attrs, udf_model::kLeftIndentKey, finite_f32))
    style.left_indent = *v;
  if (auto v = take_with(attrs, udf_model::kRightIndentKey, finite_f32))
    style.right_indent = *v;
  if (auto v = take_with(attrs, udf_model::kFirstLineIndentKey, finite_f32)) {
    style.first_line_indent = *v;
  }
  if (auto v = take_with(attrs, udf_model::kSpaceAboveKey, finite_f32))
    style.space_above = *v;
  if (auto v = take_with(attrs, udf_model::kSpaceBelowKey, finite_f32))
    style.space_below = *v;
  if (auto v = take_with(attrs, udf_model::kLineSpacingKey, finite_f32))
    style.line_spacing = *v;
  if (auto tabs = find_value(attrs, udf_model::kTabSetKey)) {
    // The entry is erased whatever the parser makes of the text, and only after parsing, as `tabs`
    // is a view into it.
    style.tabs = udf_model::TabStop::parse_tab_set(*tabs);
    erase_name(attrs, udf_model::kTabSetKey);
  }
  if (auto v = take_bool_in(attrs, udf_model::kBulletedKey))
    style.bulleted = *v;
  if (auto v = take_bool_in(attrs, udf_model::kNumberedKey))
    style.numbered = *v;
  if (auto v = take_bool_in(attrs, udf_model::kPageBreakBeforeKey))
    style.page_break_before = *v;
  if (auto v = take_with(attrs, udf_model::kHangingKey, finite_f32))
    style.hanging = *v;
  return style;
}

// Ends the taking: call it after the last typed value is read, or that attribute would be kept
// both in its field and in the map. This overload empties the caller's map, while the one for the
// list leaves the list as it is.
udf_model::AttrMap into_map(AttrMap& attrs) {
  return std::move(attrs);
}
udf_model::AttrMap into_map(AttrList& attrs) {
  return attrs.to_map();
}

template <class Attrs> udf_model::Inline inline_from(std::string_view name, Attrs& attrs) {
  // The offsets are taken before the kind is known because both kinds of inline have them. An
  // unreadable offset counts as 0 and its text stays among the attributes.
  const udf_model::Offset start = take_usize_in(attrs, udf_model::kStartOffsetKey).value_or(0);
  const udf_model::Offset length = take_usize_in(attrs, udf_model::kLengthKey).value_or(0);
  const bool field = name == udf_model::kFieldElementName;
  if (name == "content" || name == "space" || name == "tab" || field) {
    udf_model::Run run;
    run.style = char_style_from(attrs);
    run.start = start;
    run.length = length;
    run.attrs = into_map(attrs);
    // A field becomes an ordinary run, so its element name would be lost without this mark.
    // Content, space and tab get none.
    if (field) {
      run.attrs.emplace(std::string(udf_model::kElementNameKey),
                        udf_model::SharedText(udf_model::kFieldElementName));
    }
    return run;
  }
  // No character style is read for an unknown element, so attributes such as bold stay in its map
  // as text.
  udf_model::OtherInline other;
  other.name = std::string(name);
  other.start = start;
  other.length = length;
  other.attrs = into_map(attrs);
  return other;
}

} // namespace

std::optional<udf_model::Offset> take_usize(AttrMap& attrs, std::string_view name) {
  return take_usize_in(attrs, name);
}

std::optional<uint8_t> take_u8(AttrMap& attrs, std::string_view name) {
  return take_with(attrs, name, unsigned_up_to<uint8_t>);
}

std::optional<uint16_t> take_u16(AttrMap& attrs, std::string_view name) {
  return take_with(attrs, name, unsigned_up_to<uint16_t>);
}

std::optional<int64_t> take_i64(AttrMap& attrs, std::string_view name) {
  return take_with(attrs, name, udf_model::parse_signed);
}

std::optional<float> take_f32(AttrMap& attrs, std::string_view name) {
  return take_with(attrs, name, finite_f32);
}

std::optional<double> take_f64(AttrMap& attrs, std::string_view name) {
  return take_with(attrs, name, finite_f64);
}

std::optional<udf_model::Color> take_color(AttrMap& attrs, std::string_view name) {
  return take_with(attrs, name, udf_model::Color::from_udf_int);
}

std::optional<bool> take_bool(AttrMap& attrs, std::string_view name) {
  return take_bool_in(attrs, name);
}

udf_model::CharStyle char_style_from_raw(AttrMap& attrs) {
  return char_style_from(attrs);
}

udf_model::CharStyle char_style_from_raw(AttrList& attrs) {
  return char_style_from(attrs);
}

udf_model::ParagraphStyle paragraph_style_from_raw(AttrMap& attrs) {
  return paragraph_style_from(attrs);
}

udf_model::ParagraphStyle paragraph_style_from_raw(AttrList& attrs) {
  return paragraph_style_from(attrs);
}

// Takes the map by value, so it can be used up here. The typed fields must be read before the
// move, which hands over only what they left.
udf_model::PageFormat page_from_raw(AttrMap attrs) {
  udf_model::PageFormat page = page_from(attrs);
  page.extras = std::move(attrs);
  return page;
}

udf_model::PageFormat page_from_raw(AttrList& attrs) {
  udf_model::PageFormat page = page_from(attrs);
  page.extras = attrs.to_map();
  return page;
}

// The map is a local copy or a moved one, so the taking inside does not touch a map that the
// caller kept.
udf_model::Inline make_inline(std::string_view name, AttrMap attrs) {
  return inline_from(name, attrs);
}

udf_model::Inline make_inline(std::string_view name, AttrList& attrs) {
  return inline_from(name, attrs);
}

uint16_t take_column_count(AttrList& attrs) {
  const uint16_t count =
      take_with(attrs, udf_model::kColumnCountKey, unsigned_up_to<uint16_t>).value_or(0);
  // Does nothing after a successful read, which has already removed the entry. It matters for a
  // value such as "70000", which is too large for 16 bits: the count is 0 and the text is dropped
  // instead of kept.
  attrs.erase(udf_model::kColumnCountKey);
  return count;
}

} // namespace udf_io::parse
