// Inline items of a paragraph and their grouping into words. Inlines whose
// required attribute is missing, unencodable barcodes and unknown inline
// names produce nothing; attributes that do not parse fall back.
#include "layout/items.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/base64.h"
#include "base/byte_reader.h"
#include "base/numeric.h"
#include "font/font.h"
#include "layout/code39.h"
#include "shape/shape.h"
#include "udf-model/attr_keys.h"

namespace layout {
namespace {

using udf_model::AttrMap;
using udf_model::CharStyle;

// The header fields read in png_header_size end at byte 24, so a short prefix is enough and a
// large picture need not be decoded to learn its size.
constexpr std::size_t kImageHeaderPeek = 32;
// Characters of a run shaped at once.
constexpr std::size_t kShapePiece = 4096;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Item offsets are 32-bit; the model caps file offsets far below this, so
// saturation only guards the native target against absurd edited offsets.
uint32_t item_offset(std::size_t offset) {
  return static_cast<uint32_t>(std::min<std::size_t>(offset, std::numeric_limits<uint32_t>::max()));
}

// Folds only A to Z. Other bytes must match exactly, so the result does not depend on the locale
// and letters outside ASCII keep their case difference.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

// Turns inlines into one flat list of items. Two pieces of state pass from one inline to the next:
// the style of the last run, which fields and objects take over, and whether the last item was a
// space. The inlines must therefore be added in document order, and take() comes last because it
// moves the result out.
class ItemBuilder {
public:
  ItemBuilder(std::u32string_view text, FontResolver& resolver, StyleTable& table,
              float word_spacing)
      : text_(text), resolver_(resolver), table_(table), word_spacing_(word_spacing) {}

  void add_run(const udf_model::Run& run) {
    // Saved before the link look is applied, so a field or object after a link does not inherit
    // its colour and underline.
    last_run_style_ = run.style;
    CharStyle style = run.style;
    if (run.attrs.contains(kUrlLinkKey)) {
      style.foreground = kLinkColor;
      style.underline = true;
    }
    add_text(style, run.start, run.length);
  }

  void add_field(const udf_model::OtherInline& field) {
    // A field starts from the style of the run before it, or the default style when there is none,
    // and its own attributes are laid over that.
    CharStyle style = last_run_style_;
    if (const auto family = udf_model::find_attr(field.attrs, udf_model::kFamilyKey)) {
      style.family = std::string(*family);
    }
    if (const auto size = udf_model::find_attr(field.attrs, udf_model::kSizeKey)) {
      if (const auto value = parse_finite_float(*size)) {
        style.size = *value;
      }
    }
    const auto flag = [&](bool& field_flag, std::string_view key) {
      if (const auto value = udf_model::find_attr(field.attrs, key)) {
        // A flag can only be switched on: after a bold run, a field with bold set to "false" stays
        // bold.
        if (*value == "true") {
          field_flag = true;
        }
      }
    };
    flag(style.bold, udf_model::kBoldKey);
    flag(style.italic, udf_model::kItalicKey);
    flag(style.underline, udf_model::kUnderlineKey);
    flag(style.strikethrough, udf_model::kStrikethroughKey);
    flag(style.superscript, udf_model::kSuperscriptKey);
    flag(style.subscript, udf_model::kSubscriptKey);
    add_text(style, field.start, field.length);
  }

  void add_barcode(const udf_model::OtherInline& inline_object) {
    const auto data = udf_model::find_attr(inline_object.attrs, udf_model::kBarcodeDataKey);
    if (!data) {
      return;
    }
    const auto pattern = code39::encode(*data);
    if (!pattern) {
      return;
    }
    InlineObject object;
    object.barcode = std::string(*data);
    object.width = kBarcodeUnitWidth * static_cast<float>(code39::total_units(*pattern));
    object.height = kBarcodeHeight;
    add_object(std::move(object), inline_object.start);
  }

  void add_image(const udf_model::OtherInline& inline_object) {
    const auto found = inline_object.attrs.find(udf_model::kImageDataKey);
    if (found == inline_object.attrs.end()) {
      return;
    }
    InlineObject object;
    object.image = found->second;
    const auto [width, height] = image_size(inline_object.attrs, found->second.view());
    object.width = width;
    object.height = height;
    // A missing attribute is an empty optional, which never equals "true", so it means no border.
    object.border = udf_model::find_attr(inline_object.attrs, udf_model::kImageBorderKey) ==
                    std::optional<std::string_view>("true");
    float descent = 0.0f;
    if (const auto text =
            udf_model::find_attr(inline_object.attrs, udf_model::kFormulaDescentKey)) {
      descent = parse_finite_float(*text).value_or(0.0f);
    }
    // The descent stays within the picture: at a height of 20, a descent of 25 becomes 20 and -3
    // becomes 0. This relies on image_size giving no negative height from the attributes.
    object.descent = base::clamp(descent, 0.0f, height);
    add_object(std::move(object), inline_object.start);
  }

  ParagraphItems take() { return std::move(out_); }

private:
  static std::pair<float, float> image_size(const AttrMap& attrs, std::string_view data) {
    const auto w = udf_model::find_attr(attrs, udf_model::kWidthKey);
    const auto h = udf_model::find_attr(attrs, udf_model::kHeightKey);
    // The attributes count only as a pair. A width without a height is ignored, and the size then
    // comes from the PNG header or, failing that, from the default square.
    if (w && h) {
      const auto wv = parse_finite_float(*w);
      const auto hv = parse_finite_float(*h);
      if (wv && hv && *wv >= 0.0f && *hv >= 0.0f) {
        return {*wv, *hv};
      }
    }
    if (const auto size = png_header_size(data)) {
      return *size;
    }
    return {kDefaultImageSide, kDefaultImageSide};
  }

  void add_object(InlineObject object, std::size_t start) {
    Item item;
    item.kind = ItemKind::Object;
    item.width = object.width;
    item.height = object.height;
    item.descent = object.descent;
    // The index must be taken before the object is appended below, while the size of the list is
    // still the position it will get.
    item.object = static_cast<int32_t>(out_.objects.size());
    item.offset = item_offset(start);
    item.style = intern_style(table_, last_run_style_, resolver_);
    out_.objects.push_back(std::move(object));
    out_.items.push_back(item);
    // An object ends a row of spaces, so the next space gets the extra word spacing again.
    after_space_ = false;
  }

  void add_text(const CharStyle& style, std::size_t start, std::size_t length) {
    const uint32_t style_index = intern_style(table_, style, resolver_);
    const font::Font& font = resolver_.resolve(style.family, style.bold, style.italic);
    // Ranges beyond the text are clamped at both ends (an empty range then).
    const std::size_t begin = std::min(start, text_.size());
    // The length is limited by what remains after `begin`, so `start + length` is never formed and
    // cannot overflow. In a text of 10 characters, start 8 and length 5 give the range 8 to 10.
    const std::size_t end = begin + std::min(length, text_.size() - begin);
    if (begin >= end) {
      return;
    }
    const float scale = font_scale(effective_size(style), font);
    // Shaping maps each character on its own, so a long run is shaped a
    // piece at a time: the same glyphs without a glyph record per character
    // of the whole run held at once.
    // Grown once a run, geometrically, so that many short runs stay linear.
    const std::size_t wanted = out_.items.size() + (end - begin);
    if (wanted > out_.items.capacity()) {
      // At a capacity of 100, a need of 101 reserves 200; reserving exactly 101 would move all
      // items again at the next run.
      out_.items.reserve(std::max(wanted, 2 * out_.items.capacity()));
    }
    // A run of 10000 characters is shaped as 4096, 4096 and 1808. Glyph indexes count from the
    // start of their piece, which is why `piece` is handed on as the base of the offsets.
    for (std::size_t piece = begin; piece < end; piece += kShapePiece) {
      const std::size_t piece_end = std::min(end, piece + kShapePiece);
      shape::shape_chars(font, text_.substr(piece, piece_end - piece), shaped_);
      add_shaped(style, style_index, scale, piece, shaped_);
    }
  }

  // The items of characters [begin, ...) of the text, shaped as `glyphs`.
  void add_shaped(const CharStyle& style, uint32_t style_index, float scale, std::size_t begin,
                  const std::vector<shape::ShapedGlyph>& glyphs) {
    const float size = effective_size(style);
    for (const shape::ShapedGlyph& g : glyphs) {
      Item item;
      item.offset = item_offset(begin + g.index);
      item.style = style_index;
      item.glyph = g.glyph;
      // The `continue` statements in this switch go on with the next glyph; only characters that
      // are no tab, line break or space reach the code below it.
      switch (g.ch) {
      case U'\t':
        item.kind = ItemKind::Tab;
        out_.items.push_back(item);
        after_space_ = false;
        continue;
      case U'\n':
      case U'\r':
        // A line break gives no item and leaves `after_space_` as it was, so spaces on both sides
        // of it count as one row.
        continue;
      case U' ':
        item.kind = ItemKind::Space;
        item.width = scale * static_cast<float>(g.advance);
        // Only the first space of a row is widened: with a word spacing of 0.5 and a size of 12,
        // it gains 6 and those after it nothing. The extra follows the nominal size, not the
        // effective one that scales the glyphs.
        if (!after_space_) {
          item.width += word_spacing_ * style.size;
        }
        out_.items.push_back(item);
        after_space_ = true;
        continue;
      default:
        break;
      }
      item.kind = ItemKind::Glyph;
      item.ch = g.ch;
      item.width = scale * static_cast<float>(g.advance);
      // Glyph 0 is the font's missing-glyph shape, so another family is tried for this one
      // character.
      if (g.glyph == 0) {
        fall_back(item, style, size);
      }
      out_.items.push_back(item);
      after_space_ = false;
    }
  }

  // Takes the glyph from the first fallback family that maps the character;
  // without one the item keeps glyph 0 of the run's font.
  void fall_back(Item& item, const CharStyle& style, float size) {
    for (std::string_view family : kFallbackFamilies) {
      // The run's own family has just failed to map the character, so asking it again is
      // pointless.
      if (ascii_iequal(family, style.family)) {
        continue;
      }
      const font::Font& font = resolver_.resolve(family, style.bold, style.italic);
      const auto glyph = font.glyph_for_char(item.ch);
      if (!glyph || *glyph == 0) {
        continue;
      }
      // Only the family changes. The item then points to a style entry of its own, so this glyph
      // is drawn with the font its number belongs to while size, colour and flags stay those of
      // the run.
      CharStyle fallback = style;
      fallback.family = std::string(family);
      item.style = intern_style(table_, fallback, resolver_);
      item.glyph = *glyph;
      const auto advance = font.advance(*glyph);
      // The width is worked out from the fallback font's own units, as the run's scale belongs to
      // another font: an advance of 600 in 1000 units at size 12 gives 7.2. A missing advance or
      // zero units give 0 instead of a division by zero.
      item.width = (advance && font.units_per_em != 0)
                       ? size * static_cast<float>(*advance) / static_cast<float>(font.units_per_em)
                       : 0.0f;
      return;
    }
  }

  std::u32string_view text_;
  FontResolver& resolver_;
  StyleTable& table_;
  float word_spacing_;
  CharStyle last_run_style_ = CharStyle::default_style();
  // True from the start, so spaces that open a paragraph get no extra word spacing.
  bool after_space_ = true;
  ParagraphItems out_;
  std::vector<shape::ShapedGlyph> shaped_; // one piece's glyphs, its room reused
};

} // namespace

std::optional<std::pair<float, float>> png_header_size(std::string_view base64_image) {
  const std::vector<uint8_t> head =
      base::base64_decode_lenient_prefix(base64_image, kImageHeaderPeek);
  const base::ByteReader reader(head);
  const auto signature = reader.range(0, sizeof kPngSignature);
  // A PNG begins with 8 signature bytes and a 4-byte chunk length, so the chunk type stands at 12,
  // the width at 16 and the height at 20.
  const auto chunk = reader.u32_at(12);
  const auto width = reader.u32_at(16);
  const auto height = reader.u32_at(20);
  // Each read gives nothing when the data is too short, so truncated or foreign data ends here
  // before a value is used. A zero side is refused too.
  if (!signature || !std::equal(signature->begin(), signature->end(), kPngSignature) || !chunk ||
      *chunk != 0x49484452u /* "IHDR" */ || !width || !height || *width == 0 || *height == 0) {
    return std::nullopt;
  }
  return std::pair{static_cast<float>(*width) * kPointsPerPixel,
                   static_cast<float>(*height) * kPointsPerPixel};
}

ParagraphItems build_items(std::span<const udf_model::Inline> inlines, std::u32string_view text,
                           FontResolver& resolver, StyleTable& table, float word_spacing) {
  ItemBuilder builder(text, resolver, table, word_spacing);
  for (const auto& item : inlines) {
    if (const auto* run = item.run()) {
      builder.add_run(*run);
      continue;
    }
    // An inline that is not a run is taken to be the other kind, so the pointer is used without a
    // test.
    const auto& other = *item.other();
    if (other.name == udf_model::kFieldElementName) {
      builder.add_field(other);
    } else if (other.name == "barcode") {
      builder.add_barcode(other);
    } else if (other.name == "image") {
      builder.add_image(other);
    }
  }
  return builder.take();
}

// Word tokens are views into `items`, not copies: the items must outlive the tokens and must not
// be moved or resized meanwhile. "ab", two spaces and "c" give a word, two space tokens and a
// word.
std::vector<Token> tokenize(std::span<const Item> items) {
  std::vector<Token> tokens;
  std::size_t word_start = 0;
  std::size_t word_length = 0;
  float word_width = 0;
  const auto flush = [&] {
    // Without this test, two spaces in a row or a leading tab would put an empty word between or
    // before them.
    if (word_length > 0) {
      tokens.emplace_back(WordToken{items.subspan(word_start, word_length), word_width});
      word_length = 0;
      word_width = 0;
    }
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    switch (item.kind) {
    case ItemKind::Space:
      flush();
      tokens.emplace_back(SpaceToken{item.width, item.offset});
      break;
    case ItemKind::Tab:
      flush();
      tokens.emplace_back(TabToken{item.offset});
      break;
    case ItemKind::Glyph:
    case ItemKind::Object:
      // Glyphs and objects join into one word, whatever their styles, so a picture between letters
      // with no space stays attached to them. The items of a word are adjacent, so a start and a
      // length describe it.
      if (word_length == 0) {
        word_start = i;
      }
      ++word_length;
      word_width += item.width;
      break;
    }
  }
  // A word is otherwise closed only by the space or tab after it, so the last one would be lost
  // here.
  flush();
  return tokens;
}

} // namespace layout
