// The property readers of the Word import. A value they cannot use is
// ignored or makes its field absent, never an error: the same readers serve
// styles, document defaults, paragraphs and runs.
#include "docx-import/props.h"

#include <cmath>

#include "base/numeric.h"
#include "docx-import/xml_names.h"

namespace docx_import {
namespace {

// A length in twentieths of a point: a missing attribute leaves the field,
// one that does not parse makes it absent.
void read_twips(const base::XmlEvent& tag, std::string_view attr, std::optional<float>& field) {
  const auto v = attr_value(tag, attr);
  if (!v) {
    return;
  }
  const auto n = parse_f32(*v);
  // 720 becomes 36 points. An absent field is skipped by overlay, so the value of the layer below
  // shows through.
  field = n ? std::optional<float>(*n / 20.0f) : std::nullopt;
}

// As read_twips, with a second attribute name used when the first is missing.
void read_twips_either(const base::XmlEvent& tag, std::string_view attr, std::string_view alt,
                       std::optional<float>& field) {
  // The choice depends on presence alone: a first attribute that is there but does not parse makes
  // the field absent without trying the second.
  read_twips(tag, attr_value(tag, attr) ? attr : alt, field);
}

// There is a result for every input, with left for a missing or unknown value, so a "jc" always
// overrides an inherited alignment.
uint8_t alignment_of(const std::optional<std::string>& val) {
  if (!val) {
    return udf_model::kAlignLeft;
  }
  if (*val == "center") {
    return udf_model::kAlignCentre;
  }
  if (*val == "right" || *val == "end") {
    return udf_model::kAlignRight;
  }
  if (*val == "both" || *val == "distribute") {
    return udf_model::kAlignJustified;
  }
  return udf_model::kAlignLeft;
}

// "auto" in any case is black; otherwise hexadecimal after any "#".
std::optional<uint32_t> color_of(std::string_view v) {
  // Tested before the hexadecimal reading, which would reject the "u". The length check keeps the
  // index within the word, and setting bit 0x20 folds capitals to small letters.
  if (v.size() == 4) {
    bool is_auto = true;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = v[i];
      is_auto = is_auto && (c | 0x20) == "auto"[i];
    }
    if (is_auto) {
      return 0u;
    }
  }
  while (!v.empty() && v[0] == '#') {
    v.remove_prefix(1);
  }
  // One plus sign is accepted after the "#" signs; if nothing is left then, there is no colour.
  if (!v.empty() && v[0] == '+') {
    v.remove_prefix(1);
  }
  if (v.empty()) {
    return std::nullopt;
  }
  uint64_t n = 0;
  for (char c : v) {
    uint32_t d = 0;
    if (c >= '0' && c <= '9') {
      d = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    n = n * 16 + d;
    // Checked after every digit, so n is below 2^32 before each multiplication and cannot overflow
    // 64 bits, however many digits come. Leading zeros do no harm.
    if (n > 0xFFFFFFFFull) {
      return std::nullopt;
    }
  }
  // Keeps the low 24 bits: "FF112233" gives 0x112233. Short values are not widened, so "F00" is
  // 0x000F00.
  return static_cast<uint32_t>(n) & 0xFFFFFFu;
}

// Names are matched with case. For a name not listed the caller leaves the background as it was.
std::optional<uint32_t> highlight_of(std::string_view v) {
  struct Named {
    std::string_view name;
    uint32_t rgb;
  };
  static constexpr Named kHighlights[] = {
      {"red", 0xFF0000},       {"cyan", 0x00FFFF},       {"blue", 0x0000FF},
      {"green", 0x00FF00},     {"yellow", 0xFFFF00},     {"magenta", 0xFF00FF},
      {"lightGray", 0xC0C0C0}, {"darkYellow", 0x808000}, {"brightGreen", 0x00FF00},
  };
  for (const Named& h : kHighlights) {
    if (h.name == v) {
      return h.rgb;
    }
  }
  return std::nullopt;
}

// An absent top never clears base. A value such as false or 0 is present and does replace it,
// which is how a paragraph or run switches off what its style turned on.
template <typename T> void take(std::optional<T>& base, const std::optional<T>& top) {
  if (top) {
    base = top;
  }
}

} // namespace

// Sets only the fields the tag speaks of, so several tags can fill the same props one after
// another.
void read_para_prop(const base::XmlEvent& tag, std::string_view name, ParagraphProps& props) {
  if (name == "jc") {
    props.alignment = alignment_of(attr_value(tag, "val"));
  } else if (name == "ind") {
    read_twips_either(tag, "left", "start", props.left);
    read_twips_either(tag, "right", "end", props.right);
    read_twips(tag, "firstLine", props.first_line);
    read_twips(tag, "hanging", props.hanging);
  } else if (name == "spacing") {
    read_twips(tag, "before", props.space_before);
    read_twips(tag, "after", props.space_after);
    const auto line = attr_value(tag, "line");
    const auto rule = attr_value(tag, "lineRule");
    // Without an "exact" or "atLeast" rule, "line" counts 240ths of a line and the field holds the
    // part beyond single spacing: 360 gives 0.5, 240 gives 0, and smaller values are raised to 0.
    // With either rule the field is left alone.
    if (line && !(rule && (*rule == "exact" || *rule == "atLeast"))) {
      const auto n = parse_f32(*line);
      props.line_spacing =
          n ? std::optional<float>(base::fmax(*n / 240.0f - 1.0f, 0.0f)) : std::nullopt;
    }
  } else if (name == "contextualSpacing") {
    props.contextual_spacing = on_off(attr_value(tag, "val"));
  }
}

void read_list_prop(const base::XmlEvent& tag, std::string_view name, ParagraphProps& props) {
  if (name == "ilvl") {
    const auto val = attr_value(tag, "val");
    const auto n = val ? parse_u64(*val) : std::nullopt;
    // A level that is missing or does not parse becomes 0 rather than absent, so it still
    // overrides the level from the style.
    props.list_level = n.value_or(0);
  } else if (name == "numId") {
    // A "numId" without a value becomes "0", which finish reads as no list.
    props.num_id = attr_value(tag, "val").value_or("0");
  }
}

void read_run_property(const base::XmlEvent& tag, std::string_view name, RunProps& props) {
  if (name == "b") {
    props.bold = on_off(attr_value(tag, "val"));
  } else if (name == "i") {
    props.italic = on_off(attr_value(tag, "val"));
  } else if (name == "strike") {
    props.strike = on_off(attr_value(tag, "val"));
  } else if (name == "u") {
    const auto val = attr_value(tag, "val");
    // The bare tag underlines, and so does every value except "none"; the kind of line is not
    // kept.
    props.underline = !val || *val != "none";
  } else if (name == "sz") {
    if (const auto val = attr_value(tag, "val")) {
      if (const auto n = parse_f32(*val)) {
        // The value is in half points: 24 becomes 12. One that does not parse leaves the size
        // already read.
        props.size = *n * 0.5f;
      }
    }
  } else if (name == "color") {
    if (const auto val = attr_value(tag, "val")) {
      // Through take, an unusable colour keeps the one already there, unlike read_twips, which
      // makes its field absent.
      take(props.foreground, color_of(*val));
    }
  } else if (name == "rFonts") {
    auto family = attr_value(tag, "ascii");
    if (!family) {
      family = attr_value(tag, "hAnsi");
    }
    take(props.family, family);
  } else if (name == "highlight") {
    if (const auto val = attr_value(tag, "val")) {
      take(props.background, highlight_of(*val));
    }
  } else if (name == "vertAlign") {
    const auto val = attr_value(tag, "val");
    // 1 is raised, -1 lowered, and 0 the plain baseline. As 0 is a present value, it cancels a
    // superscript or subscript from a lower layer.
    props.vert_align = !val ? 0 : *val == "superscript" ? 1 : *val == "subscript" ? -1 : 0;
  }
}

// Call it from the lowest layer up, since the later top wins field by field. A field added to
// ParagraphProps needs a line here too, or the values styles and paragraphs give it are lost.
void overlay(ParagraphProps& base, const ParagraphProps& top) {
  take(base.left, top.left);
  take(base.right, top.right);
  take(base.first_line, top.first_line);
  take(base.hanging, top.hanging);
  take(base.space_before, top.space_before);
  take(base.space_after, top.space_after);
  take(base.line_spacing, top.line_spacing);
  take(base.contextual_spacing, top.contextual_spacing);
  take(base.alignment, top.alignment);
  take(base.num_id, top.num_id);
  take(base.list_level, top.list_level);
}

// The same layering for runs; each field of top stands alone, so a style that sets only bold keeps
// the size beneath it.
void overlay(RunProps& base, const RunProps& top) {
  take(base.family, top.family);
  take(base.size, top.size);
  take(base.foreground, top.foreground);
  take(base.background, top.background);
  take(base.vert_align, top.vert_align);
  take(base.bold, top.bold);
  take(base.italic, top.italic);
  take(base.underline, top.underline);
  take(base.strike, top.strike);
}

// Fields still absent after all layers leave the style's own values in place.
void apply_run_props(udf_model::CharStyle& style, const RunProps& props) {
  if (props.bold) {
    style.bold = *props.bold;
  }
  if (props.italic) {
    style.italic = *props.italic;
  }
  if (props.underline) {
    style.underline = *props.underline;
  }
  if (props.strike) {
    style.strikethrough = *props.strike;
  }
  if (props.size) {
    style.size = *props.size;
  }
  if (props.foreground) {
    style.foreground = udf_model::Color{*props.foreground};
  }
  if (props.background) {
    style.background = udf_model::Color{*props.background};
  }
  if (props.family) {
    style.family = *props.family;
  }
  // Both flags are written from the one number, so they can never be set together, and 0 clears
  // both.
  if (props.vert_align) {
    style.superscript = *props.vert_align > 0;
    style.subscript = *props.vert_align < 0;
  }
}

} // namespace docx_import
