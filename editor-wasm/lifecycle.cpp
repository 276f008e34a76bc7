// Exports of the document lifecycle: fonts, opening and saving, the dirty
// flag, the page format and page metrics, and the page background.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf.h"
#include "editor-wasm/exports.h"
#include "editor-wasm/json.h"
#include "editor-wasm/state.h"
#include "snapshot/modules.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"
#include "udf-model/attr_keys.h"
#include "udf-model/text_rules.h"

namespace editor_wasm {
namespace {

// Points per centimetre (72 / 2.54), as the background margins are stored.
constexpr double kPointsPerCm = 28.346457;
// The data part of a background spec that keeps the document's image data.
constexpr std::string_view kKeepData = "~keep~";

std::string family_list_json(const std::vector<std::string>& names) {
  JsonWriter w;
  w.begin_array();
  for (const auto& n : names) {
    w.string(n);
  }
  w.end_array();
  return w.take();
}

void collect_families(const std::vector<udf_model::Element>& elements,
                      std::vector<std::string>& out) {
  auto add = [&](const std::string& name) {
    if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) {
      out.push_back(name);
    }
  };
  for (const auto& e : elements) {
    if (const auto* p = e.paragraph()) {
      for (const auto& item : p->inlines) {
        if (const auto* run = item.run()) {
          add(run->style.family);
        }
      }
    } else if (const auto* t = e.table()) {
      for (const auto& row : t->rows) {
        for (const auto& cell : row.cells) {
          collect_families(cell.elements, out);
        }
      }
    } else if (const auto* o = e.other()) {
      collect_families(o->children, out);
    }
  }
}

std::string without_quotes(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != '"') {
      out += c;
    }
  }
  return out;
}

// A number after trimming, or 0 when it does not parse.
double number_or_zero(std::string_view text) {
  return udf_model::parse_f64(udf_model::trim_unicode_space(text)).value_or(0.0);
}

std::string bg_state_json(const EngineState* state) {
  if (state == nullptr || !state->editor.document().page.bg_image) {
    return R"({"has":0})";
  }
  const udf_model::AttrMap& bg = *state->editor.document().page.bg_image;
  auto value = [&](std::string_view key) -> std::string_view {
    const auto it = bg.find(key);
    return it == bg.end() ? std::string_view{} : it->second.view();
  };
  const bool has_data = !udf_model::trim_unicode_space(value(udf_model::kBgImageData)).empty();
  JsonWriter w;
  w.begin_object();
  w.key("has").integer(1);
  // Quotes are dropped from the source as before; everything else (a Windows
  // path's backslashes, control characters) is escaped so the JSON stays valid.
  w.key("source").string(without_quotes(value(udf_model::kBgImageSource)));
  w.key("hasData").integer(has_data ? 1 : 0);
  w.key("l").fixed(number_or_zero(value(udf_model::kBgImageLeftMargin)) / kPointsPerCm, 2);
  w.key("r").fixed(number_or_zero(value(udf_model::kBgImageRightMargin)) / kPointsPerCm, 2);
  w.key("u").fixed(number_or_zero(value(udf_model::kBgImageUpMargin)) / kPointsPerCm, 2);
  w.key("b").fixed(number_or_zero(value(udf_model::kBgImageBottomMargin)) / kPointsPerCm, 2);
  w.end_object();
  return w.take();
}

std::string page_format_json(const udf_model::PageFormat& f) {
  double left = f.left_margin, right = f.right_margin, top = f.top_margin, bottom = f.bottom_margin;
  if (f.orientation == 0) {
    // Landscape keeps the margins of the turned sheet.
    left = f.bottom_margin;
    right = f.top_margin;
    top = f.left_margin;
    bottom = f.right_margin;
  }
  JsonWriter w;
  w.begin_object();
  w.key("media").integer(f.media_size);
  w.key("orient").integer(f.orientation);
  w.key("left").fixed(left, 4);
  w.key("right").fixed(right, 4);
  w.key("top").fixed(top, 4);
  w.key("bottom").fixed(bottom, 4);
  w.key("headerOff").fixed(f.header_offset, 4);
  w.key("footerOff").fixed(f.footer_offset, 4);
  w.end_object();
  return w.take();
}

// At least 0; not a number becomes 0.
double non_negative(float v) {
  return std::isnan(v) || v < 0.0f ? 0.0 : static_cast<double>(v);
}

// Parts of "l|r|u|b|source|data": split at the first five bars.
std::vector<std::string_view> split_bg_spec(std::string_view spec) {
  std::vector<std::string_view> parts;
  while (parts.size() < 5) {
    const auto bar = spec.find('|');
    if (bar == std::string_view::npos) {
      break;
    }
    parts.push_back(spec.substr(0, bar));
    spec.remove_prefix(bar + 1);
  }
  parts.push_back(spec);
  parts.resize(6);
  return parts;
}

float cm_or_zero(std::string_view text) {
  return udf_model::parse_f32(udf_model::trim_unicode_space(text)).value_or(0.0f);
}

// The page metrics are the head's as much as the whole layout's.
template <typename F> float layout_metric(F get) {
  auto state = globals().state.take_head();
  return *state ? get(**state) : 0.0f;
}

} // namespace
} // namespace editor_wasm

using editor_wasm::globals;
using editor_wasm::kEmptyResult;

// ---- Fonts ----

NR_EXPORT(nr_add_font)
void nr_add_font(uint32_t family, uint32_t family_len, int32_t bold, int32_t italic, uint32_t bytes,
                 uint32_t bytes_len) {
  auto pending = globals().pending.take();
  auto fonts = globals().fonts.take();
  // The host serves one file under every family it stands in for; each is
  // parsed and held once.
  auto face = snapshot::fontset::shared_face(editor_wasm::memory_span(bytes, bytes_len), *pending,
                                            *fonts ? &**fonts : nullptr);
  pending->push_back({editor_wasm::text_arg(family, family_len), bold != 0, italic != 0,
                      std::move(face)});
}

NR_EXPORT(nr_build_fonts) int32_t nr_build_fonts() {
  auto pending = globals().pending.take();
  auto fonts = globals().fonts.take();
  // An open's head is completed with the faces it was laid out with.
  auto state = globals().state.take();
  *fonts = snapshot::fontset::FontSet::from_faces(std::exchange(*pending, {}));
  (*fonts)->track_asks();
  // Line layouts measured with the old faces are of no use any more.
  if (*state) {
    (*state)->line_cache.clear();
  }
  return (*fonts)->size() > 0 ? 1 : 0;
}

NR_EXPORT(nr_load_more_fonts) int32_t nr_load_more_fonts() {
  auto pending = globals().pending.take();
  auto fonts = globals().fonts.take();
  // An open's head is completed with the faces it was laid out with.
  auto state = globals().state.take();
  // Faces of families nothing has asked for yet (the warm-up's, mostly)
  // change no line and no glyph: the layout is left as it is. Loading them
  // laid out a long document again from scratch, holding the page up and
  // the old layout and the new one in memory together.
  bool changes = !*fonts;
  if (*fonts) {
    for (const auto& entry : *pending) {
      changes = changes || (*fonts)->may_change(entry.family);
    }
    (*fonts)->add_faces(std::exchange(*pending, {}));
  } else {
    *fonts = snapshot::fontset::FontSet::from_faces(std::exchange(*pending, {}));
    (*fonts)->track_asks();
  }
  if (*state && changes) {
    (*state)->line_cache.clear();
    editor_wasm::relayout(**state, **fonts);
    editor_wasm::clear_strip_sigs(**state);
    editor_wasm::forget_page_sigs(**state); // glyph extents come from the fonts
  }
  return (*fonts)->size() > 0 ? 1 : 0;
}

NR_EXPORT(nr_font_families) uint64_t nr_font_families() {
  auto fonts = globals().fonts.take();
  return editor_wasm::text_result(
      editor_wasm::family_list_json(*fonts ? (*fonts)->families() : std::vector<std::string>{}));
}

namespace {

std::vector<std::string> families_of(const udf_model::Document& doc) {
  std::vector<std::string> names;
  editor_wasm::collect_families(doc.elements, names);
  for (const auto& style : doc.styles) {
    const auto it = style.attrs.find(udf_model::kFamilyKey);
    if (it != style.attrs.end() && !it->second.empty() &&
        std::find(names.begin(), names.end(), it->second.str()) == names.end()) {
      names.push_back(it->second.str());
    }
  }
  return names;
}

} // namespace

NR_EXPORT(nr_document_families) uint64_t nr_document_families() {
  auto state = globals().state.take_head();
  return editor_wasm::text_result(editor_wasm::family_list_json(
      *state ? families_of((*state)->editor.document()) : std::vector<std::string>{}));
}

// The families of the document nr_parse holds, before it is laid out.
NR_EXPORT(nr_parsed_families) uint64_t nr_parsed_families() {
  auto parsed = globals().parsed.take();
  return editor_wasm::text_result(
      editor_wasm::family_list_json(*parsed ? families_of(**parsed) : std::vector<std::string>{}));
}

NR_EXPORT(nr_font_covers) int32_t nr_font_covers(int32_t code_point) {
  auto fonts = globals().fonts.take();
  auto state = globals().state.take();
  if (!*fonts || !*state || code_point < 0 ||
      !base::is_scalar_value(static_cast<char32_t>(code_point))) {
    return 0;
  }
  const auto& editor = (*state)->editor;
  const std::string family = editor.selection_family().value_or("");
  const font::Font& face =
      (*fonts)->select(family, editor.selection_all_bold(), editor.selection_all_italic());
  const auto glyph = face.glyph_for_char(static_cast<char32_t>(code_point));
  return glyph.has_value() && *glyph != 0 ? 1 : 0;
}

// ---- Lifecycle and saving ----

NR_EXPORT(nr_new) int32_t nr_new() {
  auto fonts = globals().fonts.take();
  auto state = globals().state.take();
  return editor_wasm::open_document(*state, *fonts, udf_model::Document::blank());
}

// An open in two steps: the parse, after which the page loads the fonts
// the document names (nr_parsed_families), then the layout. The document
// stays as it was until the second step.
NR_EXPORT(nr_parse) int32_t nr_parse(uint32_t bytes, uint32_t bytes_len) {
  auto error = globals().open_error.take();
  auto held = globals().parsed.take();
  error->clear();
  held->reset();
  auto parsed = udf_io::parse_udf(editor_wasm::memory_span(bytes, bytes_len));
  if (!parsed) {
    *error = parsed.error().message;
    return -2 - static_cast<int32_t>(parsed.error().kind);
  }
  *held = std::move(*parsed);
  return 0;
}

// Opens the document nr_parse holds; -1 when it holds none.
NR_EXPORT(nr_open_parsed) int32_t nr_open_parsed() {
  auto held = globals().parsed.take();
  if (!*held) {
    return -1;
  }
  udf_model::Document doc = std::move(**held);
  held->reset();
  auto fonts = globals().fonts.take();
  auto state = globals().state.take();
  return editor_wasm::open_document(*state, *fonts, std::move(doc));
}

NR_EXPORT(nr_open) int32_t nr_open(uint32_t bytes, uint32_t bytes_len) {
  const int32_t parsed = nr_parse(bytes, bytes_len);
  return parsed != 0 ? parsed : nr_open_parsed();
}

NR_EXPORT(nr_open_error) uint64_t nr_open_error() {
  auto error = globals().open_error.take();
  return editor_wasm::text_result(*error);
}

// The whole layout after an open that laid out the first screen's pages:
// the page count then (-1 without a document). Taking the state lays it out.
NR_EXPORT(nr_layout_rest) int32_t nr_layout_rest() {
  auto state = globals().state.take();
  return *state ? static_cast<int32_t>((*state)->layout.pages.size()) : -1;
}

// 1 while pages wait for the layout that nr_layout_rest makes: after an
// open that laid out the first screen's, or an edit that laid out those
// about it.
NR_EXPORT(nr_layout_pending) int32_t nr_layout_pending() {
  auto state = globals().state.take_head();
  return *state && (*state)->layout_is_head() ? 1 : 0;
}

NR_EXPORT(nr_save) uint64_t nr_save() {
  auto state = globals().state.take();
  if (!*state) {
    return kEmptyResult;
  }
  auto& editor = (*state)->editor;
  editor.normalize_table_cells();
  editor.repair_page_number_spec();
  auto bytes = udf_io::write::write_udf(editor.document());
  return bytes ? editor_wasm::bytes_result(*bytes) : kEmptyResult;
}

NR_EXPORT(nr_save_fast) uint64_t nr_save_fast() {
  auto state = globals().state.take();
  if (!*state) {
    return kEmptyResult;
  }
  auto bytes = udf_io::write::write_udf_fast((*state)->editor.document());
  return bytes ? editor_wasm::bytes_result(*bytes) : kEmptyResult;
}

NR_EXPORT(nr_is_dirty) int32_t nr_is_dirty() {
  auto state = globals().state.take_head();
  return *state && (*state)->editor.is_dirty() ? 1 : 0;
}

NR_EXPORT(nr_mark_saved) void nr_mark_saved() {
  auto state = globals().state.take();
  if (*state) {
    (*state)->editor.mark_clean();
  }
}

NR_EXPORT(nr_edit_generation) int32_t nr_edit_generation() {
  auto state = globals().state.take_head(); // the editor read only
  return *state ? static_cast<int32_t>(editor_wasm::edit_generation(**state)) : 0;
}

NR_EXPORT(nr_mark_saved_at) int32_t nr_mark_saved_at(int32_t generation) {
  auto state = globals().state.take();
  if (!*state || static_cast<uint32_t>(generation) != editor_wasm::edit_generation(**state)) {
    return 0;
  }
  (*state)->editor.mark_clean();
  return 1;
}

// ---- Page format and metrics ----

NR_EXPORT(nr_page_format) uint64_t nr_page_format() {
  auto state = globals().state.take_head();
  if (!*state) {
    return kEmptyResult;
  }
  return editor_wasm::text_result(editor_wasm::page_format_json((*state)->editor.document().page));
}

NR_EXPORT(nr_set_page)
void nr_set_page(int32_t paper, int32_t orientation, float left, float right, float top,
                 float bottom, float header_offset, float footer_offset) {
  using editor_wasm::non_negative;
  auto fonts = globals().fonts.take();
  auto state = globals().state.take();
  if (!*fonts || !*state) {
    return;
  }
  (*state)->editor.set_page_format(static_cast<uint8_t>(paper & 0xFF),
                                   static_cast<uint8_t>(orientation & 0xFF), non_negative(left),
                                   non_negative(right), non_negative(top), non_negative(bottom),
                                   non_negative(header_offset), non_negative(footer_offset));
  editor_wasm::relayout(**state, **fonts);
}

NR_EXPORT(nr_page_w_pt) float nr_page_w_pt() {
  return editor_wasm::layout_metric([](const auto& s) { return s.layout.page_width; });
}
NR_EXPORT(nr_page_h_pt) float nr_page_h_pt() {
  return editor_wasm::layout_metric([](const auto& s) { return s.layout.page_height; });
}
NR_EXPORT(nr_margin_left_pt) float nr_margin_left_pt() {
  return editor_wasm::layout_metric([](const auto& s) { return s.layout.margin_left; });
}
NR_EXPORT(nr_margin_right_pt) float nr_margin_right_pt() {
  return editor_wasm::layout_metric([](const auto& s) { return s.layout.margin_right; });
}
NR_EXPORT(nr_margin_top_pt) float nr_margin_top_pt() {
  return editor_wasm::layout_metric([](const auto& s) { return s.layout.margin_top; });
}
NR_EXPORT(nr_margin_bottom_pt) float nr_margin_bottom_pt() {
  return editor_wasm::layout_metric([](const auto& s) { return s.layout.margin_bottom; });
}

// ---- Page background ----

NR_EXPORT(nr_bg_state) uint64_t nr_bg_state() {
  auto state = globals().state.take_head();
  return editor_wasm::text_result(editor_wasm::bg_state_json(*state ? &**state : nullptr));
}

NR_EXPORT(nr_set_bg_image) void nr_set_bg_image(uint32_t spec, uint32_t spec_len) {
  auto fonts = globals().fonts.take();
  auto state = globals().state.take();
  if (!*fonts || !*state) {
    return;
  }
  auto& editor = (*state)->editor;
  const std::string text = editor_wasm::text_arg(spec, spec_len);
  std::optional<udf_model::AttrMap> attrs;
  if (!text.empty()) {
    const auto parts = editor_wasm::split_bg_spec(text);
    std::string data(parts[5]);
    if (data == editor_wasm::kKeepData) {
      data.clear();
      if (const auto& bg = editor.document().page.bg_image) {
        if (const auto it = bg->find(udf_model::kBgImageData); it != bg->end()) {
          data = it->second.str();
        }
      }
    }
    attrs = udf_model::build_bg_image_attrs(
        parts[4], data, editor_wasm::cm_or_zero(parts[0]), editor_wasm::cm_or_zero(parts[1]),
        editor_wasm::cm_or_zero(parts[2]), editor_wasm::cm_or_zero(parts[3]));
  }
  editor.set_bg_image(std::move(attrs));
  editor_wasm::relayout(**state, **fonts);
}

NR_EXPORT(nr_document_bg_module) uint64_t nr_document_bg_module() {
  auto state = globals().state.take_head();
  if (!*state || !(*state)->editor.document().page.bg_image) {
    return kEmptyResult;
  }
  const auto& bg = *(*state)->editor.document().page.bg_image;
  const auto it = bg.find(udf_model::kBgImageSource);
  if (it == bg.end()) {
    return kEmptyResult;
  }
  const auto id = snapshot::bg_module_id(editor_wasm::without_quotes(it->second));
  return id ? editor_wasm::text_result(*id) : kEmptyResult;
}

NR_EXPORT(nr_add_bg_module)
int32_t nr_add_bg_module(uint32_t id, uint32_t id_len, uint32_t bytes, uint32_t bytes_len) {
  const std::string name = editor_wasm::text_arg(id, id_len);
  return snapshot::register_bg_module(name, editor_wasm::bytes_arg(bytes, bytes_len)) ? 1 : 0;
}
