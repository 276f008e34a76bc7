// Named-style inheritance and the style table of a paragraph. Values that do
// not parse, missing styles and parent cycles leave elements as they are:
// resolution never fails.
#include "layout/style.h"

#include <cmath>

#include "font/font.h"
#include "udf-model/text_rules.h"

namespace layout {
namespace {

using udf_model::CharStyle;
using udf_model::Color;
using udf_model::NamedStyle;

constexpr std::string_view kResolverKey = "resolver";

// Two styles whose baseline shifts differ by less than this share an entry.
constexpr float kShiftTolerance = 0.01f;

// The largest size word processors offer. A stranger's document may ask for
// 3e38 points, whose line heights and advances overflow to infinity; capping
// keeps every coordinate finite and the page sane.
constexpr float kMaxFontSize = 1638.0f;

// A font size from a document: non-finite or negative means absent (the
// default), and an absurdly large one is capped.
float sane_font_size(float size) {
  if (!std::isfinite(size) || size < 0.0f) {
    return CharStyle::default_style().size;
  }
  return std::fmin(size, kMaxFontSize);
}

const NamedStyle* find_style(std::span<const NamedStyle> styles, std::string_view name) {
  for (const auto& style : styles) {
    if (style.name == name) {
      return &style;
    }
  }
  return nullptr;
}

std::string_view style_name_of(const udf_model::AttrMap& attrs, std::string_view fallback) {
  const auto it = attrs.find(kResolverKey);
  return it != attrs.end() ? it->second.view() : fallback;
}

void inherit_float(float& field, std::span<const NamedStyle> styles, std::string_view name,
                   std::string_view key) {
  if (field != 0.0f) {
    return;
  }
  if (const auto text = resolve_chain_attr(styles, name, key)) {
    if (const auto value = parse_finite_float(*text)) {
      field = *value;
    }
  }
}

void inherit_flag(bool& field, std::span<const NamedStyle> styles, std::string_view name,
                  std::string_view key) {
  if (field) {
    return;
  }
  const auto text = resolve_chain_attr(styles, name, key);
  field = text && *text == "true";
}

void inherit_color(Color& field, Color default_value, std::span<const NamedStyle> styles,
                   std::string_view name, std::string_view key) {
  if (field != default_value) {
    return;
  }
  if (const auto text = resolve_chain_attr(styles, name, key)) {
    if (const auto value = Color::from_udf_int(*text)) {
      field = *value;
    }
  }
}

void resolve_run(udf_model::Run& run, std::span<const NamedStyle> styles,
                 std::string_view paragraph_style) {
  const std::string_view name = style_name_of(run.attrs, paragraph_style);
  const CharStyle defaults = CharStyle::default_style();
  CharStyle& cs = run.style;
  if (cs.family == defaults.family) {
    if (auto family = resolve_chain_attr(styles, name, "family")) {
      cs.family = std::move(*family);
    }
  }
  if (cs.size == defaults.size) {
    if (const auto text = resolve_chain_attr(styles, name, "size")) {
      if (const auto value = parse_finite_float(*text)) {
        cs.size = *value;
      }
    }
  }
  inherit_flag(cs.bold, styles, name, "bold");
  inherit_flag(cs.italic, styles, name, "italic");
  inherit_flag(cs.underline, styles, name, "underline");
  inherit_flag(cs.strikethrough, styles, name, "strikethrough");
  inherit_flag(cs.superscript, styles, name, "superscript");
  inherit_flag(cs.subscript, styles, name, "subscript");
  inherit_color(cs.foreground, defaults.foreground, styles, name, "foreground");
  inherit_color(cs.background, defaults.background, styles, name, "background");
}

void resolve_paragraph(udf_model::Paragraph& paragraph, std::span<const NamedStyle> styles,
                       std::string_view default_style_name) {
  // The name may point into paragraph.attrs, which stays untouched below.
  const std::string_view name = style_name_of(paragraph.attrs, default_style_name);
  auto& ps = paragraph.style;
  if (ps.alignment == 0) {
    if (const auto text = resolve_chain_attr(styles, name, "Alignment")) {
      if (const auto value = udf_model::parse_signed(*text)) {
        ps.alignment = (*value >= 0 && *value <= 3) ? static_cast<uint8_t>(*value) : 0;
      }
    }
  }
  inherit_float(ps.left_indent, styles, name, "LeftIndent");
  inherit_float(ps.right_indent, styles, name, "RightIndent");
  inherit_float(ps.first_line_indent, styles, name, "FirstLineIndent");
  inherit_float(ps.space_above, styles, name, "SpaceAbove");
  inherit_float(ps.space_below, styles, name, "SpaceBelow");
  inherit_float(ps.line_spacing, styles, name, "LineSpacing");
  inherit_float(ps.hanging, styles, name, "Hanging");
  for (auto& item : paragraph.inlines) {
    if (auto* run = item.run()) {
      resolve_run(*run, styles, name);
    }
  }
}

} // namespace

std::optional<float> parse_finite_float(std::string_view text) {
  const auto value = udf_model::parse_f32(text);
  if (!value || !std::isfinite(*value)) {
    return std::nullopt;
  }
  return value;
}

float effective_size(const CharStyle& style) {
  const float size = sane_font_size(style.size);
  return (style.superscript || style.subscript) ? kScriptSizeFactor * size : size;
}

float baseline_shift(const CharStyle& style) {
  if (style.superscript) {
    return kSuperscriptShift * sane_font_size(style.size);
  }
  if (style.subscript) {
    return kSubscriptShift * sane_font_size(style.size);
  }
  return 0.0f;
}

float font_scale(float size, const font::Font& font) {
  if (font.units_per_em == 0) {
    return 0.0f;
  }
  return size / static_cast<float>(font.units_per_em);
}

std::optional<std::string> resolve_chain_attr(std::span<const NamedStyle> styles,
                                              std::string_view style_name, std::string_view key) {
  std::string_view current = style_name;
  for (int step = 0; step < kMaxStyleChain; ++step) {
    const NamedStyle* style = find_style(styles, current);
    if (style == nullptr) {
      return std::nullopt;
    }
    if (const auto it = style->attrs.find(key); it != style->attrs.end()) {
      return it->second.str();
    }
    if (!style->resolver) {
      return std::nullopt;
    }
    current = *style->resolver;
  }
  return std::nullopt;
}

void resolve_elements(std::vector<udf_model::Element>& elements, std::span<const NamedStyle> styles,
                      std::string_view default_style_name) {
  for (auto& element : elements) {
    if (auto* table = element.table()) {
      for (auto& row : table->rows) {
        for (auto& cell : row.cells) {
          resolve_elements(cell.elements, styles, default_style_name);
        }
      }
    } else if (auto* other = element.other()) {
      resolve_elements(other->children, styles, default_style_name);
    } else if (auto* paragraph = element.paragraph()) {
      resolve_paragraph(*paragraph, styles, default_style_name);
    }
  }
}

uint32_t intern_style(StyleTable& table, const CharStyle& style, FontResolver& resolver) {
  const float size = effective_size(style);
  const float shift = baseline_shift(style);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const ResolvedStyle& e = table[i];
    if (e.bold == style.bold && e.italic == style.italic && e.size == size &&
        e.foreground == style.foreground && e.background == style.background &&
        e.family == style.family && e.underline == style.underline &&
        e.strikethrough == style.strikethrough &&
        std::fabs(e.baseline_shift - shift) < kShiftTolerance) {
      return static_cast<uint32_t>(i);
    }
  }
  const font::Font& font = resolver.resolve(style.family, style.bold, style.italic);
  const float scale = font_scale(size, font);
  ResolvedStyle entry;
  entry.family = style.family;
  entry.size = size;
  entry.foreground = style.foreground;
  entry.background = style.background;
  entry.bold = style.bold;
  entry.italic = style.italic;
  entry.ascent = scale * static_cast<float>(font.ascender);
  entry.descent = -(scale * static_cast<float>(font.descender));
  entry.line_gap = scale * static_cast<float>(font.line_gap);
  entry.baseline_shift = shift;
  entry.underline = style.underline;
  entry.strikethrough = style.strikethrough;
  table.push_back(std::move(entry));
  return static_cast<uint32_t>(table.size() - 1);
}

ResolvedStyle paragraph_default_style(std::span<const udf_model::Inline> inlines,
                                      FontResolver& resolver, StyleTable& table) {
  CharStyle style = CharStyle::default_style();
  for (const auto& item : inlines) {
    if (const auto* run = item.run()) {
      style = run->style;
      break;
    }
  }
  return table[intern_style(table, style, resolver)];
}

} // namespace layout
