// Parsing and printing of the structural exports' text formats.
#include "editor-wasm/structure_text.h"

#include <cmath>

#include "base/utf.h"
#include "editor-wasm/json.h"
#include "udf-model/text_rules.h"

namespace editor_wasm {
namespace {

// Turns delimited text from callers into column weights, style specs and page number specs, and
// prints style lists and attributes as JSON. The three parsers share one splitter and report no
// errors: a piece they can't use is skipped, or leaves a default in place. Fields are found by
// position, so their order is part of the format.
constexpr char kPageNumberFieldSeparator = '\x1F';

// Always returns at least one piece, which lets callers read index 0 unchecked; "a,,b" gives three
// pieces, the middle one empty. The pieces are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t cut = text.find(at);
    out.push_back(text.substr(0, cut));
    if (cut == std::string_view::npos) {
      return out;
    }
    text.remove_prefix(cut + 1);
  }
}

} // namespace

// Dropped pieces leave no gap: "2,x,3" gives {2, 3}, so later weights move up a position.
std::vector<float> parse_column_weights(std::string_view text) {
  std::vector<float> out;
  for (std::string_view piece : split(text, ',')) {
    const auto v = udf_model::parse_f32(udf_model::trim_unicode_space(piece));
    // "nan" and "inf" parse, but are no width: skipped like other bad pieces.
    if (v && std::isfinite(*v)) {
      out.push_back(*v);
    }
  }
  return out;
}

StyleSpec parse_style_spec(std::string_view text) {
  const std::vector<std::string_view> lines = split(text, '\n');
  StyleSpec spec;
  spec.name = std::string(lines[0]);
  if (lines.size() > 1 && !lines[1].empty()) {
    spec.label = std::string(lines[1]);
  }
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::size_t eq = lines[i].find('=');
    if (eq == std::string_view::npos || eq == 0) {
      continue;
    }
    // Only the first '=' divides, so "a=b=c" stores "b=c" under "a"; a repeated key keeps its last
    // value.
    spec.attrs.insert_or_assign(std::string(lines[i].substr(0, eq)),
                                std::string(lines[i].substr(eq + 1)));
  }
  return spec;
}

std::string style_list_json(const std::vector<std::pair<std::string, std::string>>& styles) {
  JsonWriter w;
  w.begin_array();
  for (const auto& [name, label] : styles) {
    w.begin_object().key("n").string(name).key("l").string(label).end_object();
  }
  w.end_array();
  return w.take();
}

std::string style_attrs_json(const std::vector<std::pair<std::string, std::string>>& attrs) {
  JsonWriter w;
  w.begin_object();
  for (const auto& [key, value] : attrs) {
    w.key(key).string(value);
  }
  w.end_object();
  return w.take();
}

editor_core::PageNumberSpec parse_page_number_spec(std::string_view text) {
  const std::vector<std::string_view> fields = split(text, kPageNumberFieldSeparator);
  const auto field = [&](std::size_t i) -> std::optional<std::string_view> {
    return i < fields.size() ? std::optional(fields[i]) : std::nullopt;
  };
  // A missing field compares unequal to "1", so it reads as false.
  const auto flag = [&](std::size_t i) { return field(i) == std::string_view("1"); };

  editor_core::PageNumberSpec spec; // the defaults of every field
  if (const auto f = field(0)) {
    const auto v = udf_model::parse_unsigned(*f);
    // 3 to 255 become 2, while larger or unparsable values keep the default.
    if (v && *v <= 255) {
      spec.align = static_cast<uint8_t>(*v > 2 ? 2 : *v);
    }
  }
  // Unlike the other flags, this one is true when its field is missing.
  spec.two = fields.size() < 2 ? true : flag(1);
  // A missing text field becomes empty here, replacing whatever default the spec had.
  spec.separator = std::string(field(2).value_or(""));
  spec.prefix = std::string(field(3).value_or(""));
  spec.suffix = std::string(field(4).value_or(""));
  if (const auto f = field(5)) {
    spec.start = udf_model::parse_signed(udf_model::trim_unicode_space(*f)).value_or(spec.start);
  }
  spec.hide_first = flag(6);
  spec.hide_single = flag(7);
  if (const auto f = field(8)) {
    const auto v = udf_model::parse_f32(*f);
    // "nan" and "inf" parse but are no font size: the default stays.
    if (v && std::isfinite(*v)) {
      spec.size = *v;
    }
  }
  spec.bold = flag(9);
  spec.italic = flag(10);
  return spec;
}

} // namespace editor_wasm
