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

std::expected<AttrMap, Error> collect_attrs(const base::XmlReader& reader,
                                            const base::XmlEvent& tag) {
  auto attrs = reader.attributes(tag);
  if (!attrs) {
    return std::unexpected(Error::xml(std::move(attrs.error().message)));
  }
  AttrMap out;
  for (const base::XmlAttribute& a : *attrs) {
    auto value = base::unescape_xml(a.raw_value);
    if (!value) {
      return std::unexpected(Error::xml(std::move(value.error().message)));
    }
    out.emplace(std::string(a.name), udf_model::SharedText(std::move(*value)));
  }
  return out;
}

namespace {

// Looks `name` up, parses it with `parse`, and removes it when that succeeds.
template <class Parse>
auto take_with(AttrMap& attrs, std::string_view name, Parse parse)
    -> decltype(parse(std::string_view())) {
  auto it = attrs.find(name);
  if (it == attrs.end()) {
    return std::nullopt;
  }
  auto value = parse(it->second.view());
  if (value) {
    attrs.erase(it);
  }
  return value;
}

template <class T>
std::optional<T> unsigned_up_to(std::string_view text) {
  const auto v = udf_model::parse_unsigned(text);
  if (!v || *v > std::numeric_limits<T>::max()) {
    return std::nullopt;
  }
  return static_cast<T>(*v);
}

}  // namespace

std::optional<udf_model::Offset> take_usize(AttrMap& attrs, std::string_view name) {
  return take_with(attrs, name, [](std::string_view text) -> std::optional<udf_model::Offset> {
    const auto v = udf_model::parse_unsigned(text);
    if (!v) {
      return std::nullopt;
    }
    return static_cast<udf_model::Offset>(
        *v > udf_model::kMaxFileOffset ? udf_model::kMaxFileOffset : *v);
  });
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
  return take_with(attrs, name, [](std::string_view text) -> std::optional<float> {
    const auto v = udf_model::parse_f32(text);
    if (!v || !std::isfinite(*v)) {
      return std::nullopt;
    }
    return v;
  });
}

std::optional<double> take_f64(AttrMap& attrs, std::string_view name) {
  return take_with(attrs, name, [](std::string_view text) -> std::optional<double> {
    const auto v = udf_model::parse_f64(text);
    if (!v || !std::isfinite(*v)) {
      return std::nullopt;
    }
    return v;
  });
}

std::optional<udf_model::Color> take_color(AttrMap& attrs, std::string_view name) {
  return take_with(attrs, name, udf_model::Color::from_udf_int);
}

std::optional<bool> take_bool(AttrMap& attrs, std::string_view name) {
  auto it = attrs.find(name);
  if (it == attrs.end()) {
    return std::nullopt;
  }
  const bool value = it->second.view() == "true";  // True, TRUE and 1 are false
  attrs.erase(it);
  return value;
}

udf_model::PageFormat page_from_raw(AttrMap attrs) {
  udf_model::PageFormat page;
  if (auto v = take_u8(attrs, udf_model::kMediaSizeNameKey)) page.media_size = *v;
  if (auto v = take_u8(attrs, udf_model::kPaperOrientationKey)) page.orientation = *v;
  if (auto v = take_f64(attrs, udf_model::kLeftMarginKey)) page.left_margin = *v;
  if (auto v = take_f64(attrs, udf_model::kRightMarginKey)) page.right_margin = *v;
  if (auto v = take_f64(attrs, udf_model::kTopMarginKey)) page.top_margin = *v;
  if (auto v = take_f64(attrs, udf_model::kBottomMarginKey)) page.bottom_margin = *v;
  if (auto v = take_f64(attrs, udf_model::kHeaderOffsetKey)) page.header_offset = *v;
  if (auto v = take_f64(attrs, udf_model::kFooterOffsetKey)) page.footer_offset = *v;
  page.extras = std::move(attrs);
  return page;
}

udf_model::CharStyle char_style_from_raw(AttrMap& attrs) {
  udf_model::CharStyle style = udf_model::CharStyle::default_style();
  if (auto it = attrs.find(udf_model::kFamilyKey); it != attrs.end()) {
    style.family = it->second.str();  // any text, the empty one included
    attrs.erase(it);
  }
  if (auto v = take_f32(attrs, udf_model::kSizeKey)) style.size = *v;
  if (auto v = take_bool(attrs, udf_model::kBoldKey)) style.bold = *v;
  if (auto v = take_bool(attrs, udf_model::kItalicKey)) style.italic = *v;
  if (auto v = take_bool(attrs, udf_model::kUnderlineKey)) style.underline = *v;
  if (auto v = take_bool(attrs, udf_model::kStrikethroughKey)) style.strikethrough = *v;
  if (auto v = take_bool(attrs, udf_model::kSuperscriptKey)) style.superscript = *v;
  if (auto v = take_bool(attrs, udf_model::kSubscriptKey)) style.subscript = *v;
  if (auto v = take_color(attrs, udf_model::kForegroundKey)) style.foreground = *v;
  if (auto v = take_color(attrs, udf_model::kBackgroundKey)) style.background = *v;
  return style;
}

udf_model::ParagraphStyle paragraph_style_from_raw(AttrMap& attrs) {
  udf_model::ParagraphStyle style;
  if (auto v = take_i64(attrs, udf_model::kAlignmentKey)) {
    style.alignment = (*v >= 0 && *v <= 3) ? static_cast<uint8_t>(*v) : 0;
  }
  if (auto v = take_f32(attrs, udf_model::kLeftIndentKey)) style.left_indent = *v;
  if (auto v = take_f32(attrs, udf_model::kRightIndentKey)) style.right_indent = *v;
  if (auto v = take_f32(attrs, udf_model::kFirstLineIndentKey)) style.first_line_indent = *v;
  if (auto v = take_f32(attrs, udf_model::kSpaceAboveKey)) style.space_above = *v;
  if (auto v = take_f32(attrs, udf_model::kSpaceBelowKey)) style.space_below = *v;
  if (auto v = take_f32(attrs, udf_model::kLineSpacingKey)) style.line_spacing = *v;
  if (auto it = attrs.find(udf_model::kTabSetKey); it != attrs.end()) {
    style.tabs = udf_model::TabStop::parse_tab_set(it->second.view());
    attrs.erase(it);
  }
  if (auto v = take_bool(attrs, udf_model::kBulletedKey)) style.bulleted = *v;
  if (auto v = take_bool(attrs, udf_model::kNumberedKey)) style.numbered = *v;
  if (auto v = take_bool(attrs, udf_model::kPageBreakBeforeKey)) style.page_break_before = *v;
  if (auto v = take_f32(attrs, udf_model::kHangingKey)) style.hanging = *v;
  return style;
}

udf_model::Inline make_inline(std::string_view name, AttrMap attrs) {
  const udf_model::Offset start = take_usize(attrs, udf_model::kStartOffsetKey).value_or(0);
  const udf_model::Offset length = take_usize(attrs, udf_model::kLengthKey).value_or(0);
  const bool field = name == udf_model::kFieldElementName;
  if (name == "content" || name == "space" || name == "tab" || field) {
    udf_model::Run run;
    run.style = char_style_from_raw(attrs);
    run.start = start;
    run.length = length;
    if (field) {
      attrs.emplace(std::string(udf_model::kElementNameKey),
                    udf_model::SharedText(udf_model::kFieldElementName));
    }
    run.attrs = std::move(attrs);
    return run;
  }
  udf_model::OtherInline other;
  other.name = std::string(name);
  other.start = start;
  other.length = length;
  other.attrs = std::move(attrs);
  return other;
}

}  // namespace udf_io::parse
