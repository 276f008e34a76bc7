// The blank document and its base styles, and the small helpers of the model:
// colours in their content.xml form, tab sets, XML unescaping, the field test
// and field-identity removal, and the background-image attributes.
#include "udf-model/document.h"

#include <string>

#include "base/numeric.h"
#include "udf-model/attr_keys.h"
#include "udf-model/text_rules.h"

namespace udf_model {
namespace {

// 72 / 2.54 as the format's writers compute it, rounded to single precision.
constexpr double kPointsPerCm = 28.34645652770996;

// Goes through s once from left to right and never searches the inserted text again. The searched
// string must not be empty, as the position would then stop advancing. Without a hit, s is left
// untouched.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  bool any = false;
  while (true) {
    const std::size_t hit = s.find(from, pos);
    if (hit == std::string::npos) {
      break;
    }
    any = true;
    out.append(s, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  if (any) {
    out.append(s, pos, std::string::npos);
    s = std::move(out);
  }
}

// Negative lengths become "0": -1 cm is about -28.35 points and is raised to zero.
std::string whole_points(float cm) {
  auto pt = base::saturating_cast<int64_t>(static_cast<double>(cm) * kPointsPerCm);
  if (pt < 0) {
    pt = 0;
  }
  return std::to_string(pt);
}

} // namespace

// Keeps the low 24 bits and drops the alpha byte: "-65536" is FFFF0000 in 32-bit hex and gives
// red, FF0000. Text that is not an integer gives no colour.
std::optional<Color> Color::from_udf_int(std::string_view text) {
  const auto value = parse_signed(trim_unicode_space(text));
  if (!value) {
    return std::nullopt;
  }
  return Color{static_cast<uint32_t>(static_cast<uint64_t>(*value) & 0xFFFFFFu)};
}

// Writes the colour as a signed 32-bit ARGB number with full alpha. The top bit is therefore set
// and the number is negative, which is why the minus sign is fixed. White (FFFFFF) gives "-1", red
// (FF0000) "-65536" and black "-16777216"; from_udf_int turns each back into the same colour.
std::string color_to_udf_int(Color color) {
  const uint32_t argb = color.rgb | 0xFF000000u;
  const uint32_t magnitude = 0u - argb; // negation modulo 2^32
  return "-" + std::to_string(magnitude);
}

// Reads what tab_set_text writes, but leniently: an item without a readable position is skipped,
// and a bad kind or leader keeps the default of TabStop. In "36:1:0,x,72:9" the first stop is read
// whole, "x" is dropped, and 72 is kept with its default kind.
std::vector<TabStop> TabStop::parse_tab_set(std::string_view text) {
  std::vector<TabStop> stops;
  std::size_t item_begin = 0;
  // An end equal to the size still runs once, for an empty last item; the step past the comma then
  // ends the loop.
  while (item_begin <= text.size()) {
    std::size_t item_end = text.find(',', item_begin);
    if (item_end == std::string_view::npos) {
      item_end = text.size();
    }
    const std::string_view item = text.substr(item_begin, item_end - item_begin);
    item_begin = item_end + 1;

    std::string_view pieces[3];
    std::size_t count = 0;
    std::size_t p = 0;
    // At most three pieces are taken, and the third stops at the next colon, so anything after it
    // is ignored.
    while (count < 3) {
      const std::size_t colon = item.find(':', p);
      pieces[count++] = item.substr(p, colon == std::string_view::npos ? item.npos : colon - p);
      if (colon == std::string_view::npos) {
        break;
      }
      p = colon + 1;
    }

    const auto position = parse_f32(trim_unicode_space(pieces[0]));
    if (!position) {
      continue;
    }
    TabStop stop;
    stop.position = *position;
    if (count >= 2) {
      const auto kind = parse_signed(trim_unicode_space(pieces[1]));
      if (kind && (*kind == 1 || *kind == 2 || *kind == 4 || *kind == 5)) {
        stop.kind = static_cast<uint8_t>(*kind);
      }
    }
    if (count >= 3) {
      const auto leader = parse_unsigned(trim_unicode_space(pieces[2]));
      // The limit is the range of the 8-bit field; a larger number would otherwise be cut down to
      // an unrelated leader.
      if (leader && *leader <= 255) {
        stop.leader = static_cast<uint8_t>(*leader);
      }
    }
    stops.push_back(stop);
  }
  return stops;
}

// The answer comes from an entry in the attribute map, so replacing or clearing the map can turn a
// field into a plain run. The writer picks the element name from it.
bool Run::is_field() const {
  const auto it = attrs.find(kElementNameKey);
  return it != attrs.end() && it->second == kFieldElementName;
}

Offset Inline::start() const {
  // Every alternative of the variant must have a start member, and likewise a length for the
  // method below; a new kind of inline item without them does not compile.
  return std::visit([](const auto& item) { return item.start; },
                    static_cast<const variant&>(*this));
}

Offset Inline::length() const {
  return std::visit([](const auto& item) { return item.length; },
                    static_cast<const variant&>(*this));
}

// One empty paragraph is enough for a valid file: with an empty text, write_content_xml adds one
// line feed and the paragraph's placeholder covers it at offset 0.
Document Document::blank() {
  Document doc;
  doc.elements.emplace_back(Paragraph{});
  doc.styles = base_styles();
  return doc;
}

// The second style carries the default resolver's name. write_styles also takes missing styles
// from here, so a change affects saved files as well as new documents.
std::vector<NamedStyle> Document::base_styles() {
  std::vector<NamedStyle> styles(2);
  styles[0].name = "default";
  styles[1].name = std::string(kDefaultResolver);
  styles[1].attrs.emplace(udf_model::kFamilyKey, "Times New Roman");
  styles[1].attrs.emplace(udf_model::kSizeKey, "12");
  return styles;
}

// Only the five named entities are replaced; numeric references stay as they are.
std::string xml_unescape(std::string_view text) {
  std::string s(text);
  if (s.find('&') == std::string::npos) {
    return s;
  }
  replace_all(s, "&lt;", "<");
  replace_all(s, "&gt;", ">");
  replace_all(s, "&quot;", "\"");
  replace_all(s, "&apos;", "'");
  replace_all(s, "&amp;", "&"); // last, so "&amp;lt;" is not unescaped twice
  return s;
}

void strip_field_identity(AttrMap& attrs) {
  for (std::string_view key : kFieldIdentityKeys) {
    if (const auto it = attrs.find(key); it != attrs.end()) {
      attrs.erase(it);
    }
  }
}

// The source wins when both are given, and blank text counts as absent. With neither there is no
// image, so no margins are returned either.
std::optional<AttrMap> build_bg_image_attrs(std::string_view source, std::string_view data,
                                            float left_cm, float right_cm, float top_cm,
                                            float bottom_cm) {
  source = trim_unicode_space(source);
  data = trim_unicode_space(data);
  AttrMap attrs;
  if (!source.empty()) {
    attrs.emplace(kBgImageSource, source);
  } else if (!data.empty()) {
    attrs.emplace(kBgImageData, data);
  } else {
    return std::nullopt;
  }
  attrs.emplace(kBgImageLeftMargin, whole_points(left_cm));
  attrs.emplace(kBgImageRightMargin, whole_points(right_cm));
  attrs.emplace(kBgImageUpMargin, whole_points(top_cm));
  attrs.emplace(kBgImageBottomMargin, whole_points(bottom_cm));
  return attrs;
}

} // namespace udf_model
