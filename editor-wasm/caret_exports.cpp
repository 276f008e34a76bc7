// Exports of the caret and the selection: where to draw them, the setters
// and key moves (no new layout), hit testing, image and link lookups under
// the pointer, and entering and leaving the header and footer regions.
#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf.h"
#include "editor-wasm/exports.h"
#include "editor-wasm/json.h"
#include "editor-wasm/state.h"

namespace editor_wasm {
namespace {

std::optional<layout::CaretRect> head_caret(EngineState& s) {
  return s.caret_at(s.editor.head());
}

// Picture placements the layout made for a character of the text: images,
// formulas and barcodes alike (a barcode is a picture of its data).
bool is_image(const layout::PlacedObject& o) {
  return o.offset != layout::kNoOffset;
}

// A page argument for the caret index: a negative page names no page.
std::size_t page_arg(int32_t page) {
  return page < 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(page);
}

int32_t change_region(int32_t region, int32_t offset) {
  auto fonts = globals().fonts.take();
  auto state = globals().state.take();
  if (!*state) {
    return 0;
  }
  EngineState& s = **state;
  if (*fonts) {
    const bool has_offset = offset >= 0;
    const auto at = static_cast<uint32_t>(has_offset ? offset : 0);
    if (region == 1 || region == 2) {
      s.editor.enter_region(region == 1 ? udf_model::Region::Header : udf_model::Region::Footer,
                            has_offset, at);
    } else {
      s.editor.exit_region(has_offset, at);
    }
    s.options.edit_region = s.editor.region();
    relayout(s, **fonts);
  }
  return static_cast<int32_t>(s.editor.region());
}

} // namespace
} // namespace editor_wasm

using editor_wasm::globals;
using editor_wasm::kEmptyResult;
using editor_wasm::offset_arg;

// ---- Caret getters ----

NR_EXPORT(nr_caret_valid) int32_t nr_caret_valid() {
  auto state = globals().state.take_head(); // the caret's page may be laid out alone
  return *state && editor_wasm::head_caret(**state) ? 1 : 0;
}

NR_EXPORT(nr_caret_page) int32_t nr_caret_page() {
  auto state = globals().state.take_head(); // the caret's page may be laid out alone
  if (!*state) {
    return -1;
  }
  const auto c = editor_wasm::head_caret(**state);
  return c ? static_cast<int32_t>(c->page) : -1;
}

NR_EXPORT(nr_caret_x) float nr_caret_x() {
  auto state = globals().state.take_head(); // the caret's page may be laid out alone
  const auto c = *state ? editor_wasm::head_caret(**state) : std::nullopt;
  return c ? c->x : 0.0f;
}

NR_EXPORT(nr_caret_top) float nr_caret_top() {
  auto state = globals().state.take_head(); // the caret's page may be laid out alone
  const auto c = *state ? editor_wasm::head_caret(**state) : std::nullopt;
  return c ? c->top : 0.0f;
}

NR_EXPORT(nr_caret_h) float nr_caret_h() {
  auto state = globals().state.take_head(); // the caret's page may be laid out alone
  const auto c = *state ? editor_wasm::head_caret(**state) : std::nullopt;
  return c ? c->height : 0.0f;
}

NR_EXPORT(nr_caret_off) int32_t nr_caret_off() {
  auto state = globals().state.take();
  return *state ? static_cast<int32_t>((*state)->editor.head()) : 0;
}

NR_EXPORT(nr_sel_start) int32_t nr_sel_start() {
  auto state = globals().state.take();
  if (!*state) {
    return 0;
  }
  const auto& e = (*state)->editor;
  return static_cast<int32_t>(std::min(e.anchor(), e.head()));
}

NR_EXPORT(nr_has_multi_selection) int32_t nr_has_multi_selection() {
  auto state = globals().state.take();
  return *state && !(*state)->editor.extra_ranges().empty() ? 1 : 0;
}

NR_EXPORT(nr_region) int32_t nr_region() {
  auto state = globals().state.take_head(); // the editor read only
  return *state ? static_cast<int32_t>((*state)->editor.region()) : 0;
}

// ---- Caret and selection setters (no layout) ----

NR_EXPORT(nr_set_caret) void nr_set_caret(int32_t offset) {
  auto state = globals().state.take();
  if (*state) {
    (*state)->editor.set_caret(offset_arg(offset));
  }
}

NR_EXPORT(nr_set_selection) void nr_set_selection(int32_t anchor, int32_t head) {
  auto state = globals().state.take();
  if (*state) {
    (*state)->editor.set_selection(offset_arg(anchor), offset_arg(head));
  }
}

NR_EXPORT(nr_extend_to) void nr_extend_to(int32_t offset) {
  auto state = globals().state.take();
  if (*state) {
    (*state)->editor.extend_to(offset_arg(offset));
  }
}

NR_EXPORT(nr_click_caret) int32_t nr_click_caret(int32_t offset) {
  auto state = globals().state.take();
  return *state && (*state)->editor.click_caret(offset_arg(offset)) ? 1 : 0;
}

namespace {

// The character offset before the spaces and tabs that end at `offset`.
std::size_t offset_before_blanks(std::string_view text, std::size_t offset) {
  std::size_t byte = base::utf8_byte_offset_clamped(text, offset);
  std::size_t chars = offset;
  while (byte > 0 && chars > 0 && (text[byte - 1] == ' ' || text[byte - 1] == '\t')) {
    --byte;
    --chars;
  }
  return chars;
}

} // namespace

NR_EXPORT(nr_move) void nr_move(int32_t code, int32_t extend) {
  auto state = globals().state.take();
  if (!*state) {
    return;
  }
  editor_wasm::EngineState& s = **state;
  auto& e = s.editor;
  const bool ext = extend != 0;
  std::optional<editor_core::Offset> target;
  switch (code) {
  case 0:
    e.move_left(ext);
    return;
  case 1:
    e.move_right(ext);
    return;
  case 6:
    e.move_doc_start(ext);
    return;
  case 7:
    e.move_doc_end(ext);
    return;
  case 8:
    e.move_word_left(ext);
    return;
  case 9:
    e.move_word_right(ext);
    return;
  case 2:
  case 3: {
    // No remembered column: each step starts from the caret's own x.
    const auto c = editor_wasm::head_caret(s);
    target = c ? s.caret_index().vertical_move(e.head(), code == 3, c->x) : e.head();
    break;
  }
  case 4:
    target = s.caret_index().line_start(e.head());
    if (*target == e.head()) {
      // After a line's trailing blanks the caret is drawn on that line, but
      // no line's range holds the offset: go by the line before the blanks.
      const std::size_t before = offset_before_blanks(e.document().text, e.head());
      if (before < e.head()) {
        target = s.caret_index().line_start(before);
      }
    }
    break;
  case 5:
    target = s.caret_index().line_end(e.head());
    break;
  default:
    return;
  }
  if (ext) {
    e.extend_to(*target);
  } else {
    e.set_caret(*target);
  }
}

NR_EXPORT(nr_select_all) void nr_select_all() {
  auto state = globals().state.take();
  if (*state) {
    auto& e = (*state)->editor;
    e.set_selection(0, e.text_len());
  }
}

NR_EXPORT(nr_select_word) void nr_select_word(int32_t page, float x, float y, int32_t line) {
  auto state = globals().state.take();
  if (!*state) {
    return;
  }
  auto& s = **state;
  const auto offset = s.caret_index().hit_test(editor_wasm::page_arg(page), x, y);
  if (line == 0) {
    s.editor.select_word_at(offset);
  } else {
    s.editor.select_line_at(offset);
  }
}

// ---- Hit testing and overlays ----

NR_EXPORT(nr_hit_test) int32_t nr_hit_test(int32_t page, float x, float y) {
  auto state = globals().state.take();
  if (!*state) {
    return 0;
  }
  return static_cast<int32_t>((*state)->caret_index().hit_test(editor_wasm::page_arg(page), x, y));
}

NR_EXPORT(nr_sel_rects) uint64_t nr_sel_rects() {
  auto state = globals().state.take_head(); // none for a caret alone
  if (!*state) {
    return editor_wasm::text_result("[]");
  }
  auto& s = **state;
  const auto ranges = s.editor.selection_ranges();
  const bool all_empty =
      std::all_of(ranges.begin(), ranges.end(), [](const auto& r) { return r.first == r.second; });
  if (all_empty && !s.editor.cell_selection()) {
    return editor_wasm::text_result("[]");
  }
  s.complete_layout();
  std::vector<layout::OffsetRange> spans;
  for (const auto& r : ranges) {
    spans.push_back({r.first, r.second});
  }
  return editor_wasm::text_result(editor_wasm::rects_json(
      s.caret_index().selection_rects_cells(spans, s.editor.cell_selection())));
}

NR_EXPORT(nr_list_link_rects) uint64_t nr_list_link_rects() {
  auto state = globals().state.take_head(); // none outside linked lists
  if (!*state) {
    return editor_wasm::text_result("[]");
  }
  auto& s = **state;
  const auto lo = std::min(s.editor.anchor(), s.editor.head());
  const auto hi = std::max(s.editor.anchor(), s.editor.head());
  std::vector<layout::SelectionRect> rects;
  for (const auto& r : s.editor.linked_list_markers()) {
    if (r.first == lo && r.second == hi) {
      continue;
    }
    s.complete_layout();
    const auto more = s.caret_index().selection_rects(r.first, r.second);
    rects.insert(rects.end(), more.begin(), more.end());
  }
  return editor_wasm::text_result(editor_wasm::rects_json(rects));
}

NR_EXPORT(nr_image_at) int32_t nr_image_at(float x, float y, int32_t page) {
  auto state = globals().state.take();
  if (!*state) {
    return -1;
  }
  const auto& pages = (*state)->layout.pages;
  const auto p = static_cast<std::size_t>(page < 0 ? 0 : page);
  if (p >= pages.size()) {
    return -1;
  }
  for (const auto& o : pages[p].objects) {
    if (editor_wasm::is_image(o) && x >= o.x && x <= o.x + o.w && y >= o.y && y <= o.y + o.h) {
      return static_cast<int32_t>(pages[p].offset_of(o.offset));
    }
  }
  return -1;
}

NR_EXPORT(nr_image_box) uint64_t nr_image_box(int32_t offset) {
  auto state = globals().state.take();
  if (!*state) {
    return kEmptyResult;
  }
  const auto want = offset_arg(offset);
  const auto& pages = (*state)->layout.pages;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    for (const auto& o : pages[p].objects) {
      if (editor_wasm::is_image(o) && pages[p].offset_of(o.offset) == want) {
        editor_wasm::JsonWriter w;
        w.begin_object();
        w.key("x").fixed(o.x, 2);
        w.key("y").fixed(o.y, 2);
        w.key("w").fixed(o.w, 2);
        w.key("h").fixed(o.h, 2);
        w.key("page").integer(static_cast<int64_t>(p));
        w.end_object();
        return editor_wasm::text_result(w.text());
      }
    }
  }
  return kEmptyResult;
}

NR_EXPORT(nr_url_at) uint64_t nr_url_at(int32_t offset) {
  auto state = globals().state.take();
  if (!*state) {
    return kEmptyResult;
  }
  return editor_wasm::text_result((*state)->editor.url_at(offset_arg(offset)));
}

// ---- Regions ----

NR_EXPORT(nr_enter_region) int32_t nr_enter_region(int32_t region, int32_t offset) {
  return editor_wasm::change_region(region, offset);
}

NR_EXPORT(nr_exit_region) int32_t nr_exit_region(int32_t offset) {
  return editor_wasm::change_region(0, offset);
}
