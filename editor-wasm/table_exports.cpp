// Structural exports: tables, typed and attribute lists, named paragraph
// styles, page numbers, hyperlinks, search and replace, and the tab grids of a
// typed tab. Thin wrappers: decode and clamp the arguments, run one editor
// operation, lay the document out again.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/numeric.h"
#include "base/utf.h"
#include "editor-core/regions.h"
#include "editor-core/text_list.h"
#include "editor-wasm/edit_exports.h"
#include "editor-wasm/edit_support.h"
#include "editor-wasm/exports.h"
#include "editor-wasm/json.h"
#include "editor-wasm/structure_text.h"
#include "udf-model/text_rules.h"

namespace editor_wasm {
namespace {

// A table's size at insertion.
constexpr int32_t kMaxTableRows = 500;
// nr_insert_table clamps to these limits and to a minimum of 1, so a request for 0 rows and 100
// columns gives a table of 1 row and 63 columns.
constexpr int32_t kMaxTableColumns = 63;

// Turns a row or column number from the caller into an index. A plain cast would wrap -1 to a huge
// value; here it becomes 0, the first row or column. There is no upper bound here, since the size
// of the table isn't known at this point.
std::size_t index_arg(int32_t index) {
  return index < 0 ? 0 : static_cast<std::size_t>(index);
}

int32_t bool_result(bool b) {
  return b ? 1 : 0;
}

// The index of the current match, or -1 if there is none. The index is compared with the size of
// the match list as well, so one left over from a longer list counts as no match: with 3 matches,
// 2 is returned as 2 and 3 gives -1.
int32_t current_match(const editor_core::Editor& e) {
  if (!e.search_current() || *e.search_current() >= e.search_matches().size()) {
    return -1;
  }
  return static_cast<int32_t>(*e.search_current());
}

} // namespace
} // namespace editor_wasm

using editor_wasm::edit;
using editor_wasm::edit_value;
using editor_wasm::EngineState;
using editor_wasm::query;
using editor_wasm::state_only;
using editor_wasm::text_arg;
using editor_wasm::text_result;
using Fonts = snapshot::fontset::FontSet;

// --- tables ---

NR_EXPORT(nr_insert_table) void nr_insert_table(int32_t rows, int32_t columns) {
  // The limits are applied before the cast to size_t. The other way round, a negative count would
  // have become a very large one and ended at the maximum instead of 1.
  edit([&](EngineState& s) {
    s.editor.insert_table(
        static_cast<std::size_t>(base::clamp(rows, 1, editor_wasm::kMaxTableRows)),
        static_cast<std::size_t>(base::clamp(columns, 1, editor_wasm::kMaxTableColumns)));
  });
}
NR_EXPORT(nr_insert_row) void nr_insert_row(int32_t above) {
  edit([&](EngineState& s) { s.editor.insert_row(above != 0); });
}
NR_EXPORT(nr_insert_column) void nr_insert_column(int32_t left) {
  edit([&](EngineState& s) { s.editor.insert_column(left != 0); });
}
NR_EXPORT(nr_delete_row) void nr_delete_row() {
  edit([](EngineState& s) { s.editor.delete_row(); });
}
NR_EXPORT(nr_delete_column) void nr_delete_column() {
  edit([](EngineState& s) { s.editor.delete_column(); });
}
NR_EXPORT(nr_delete_table) void nr_delete_table() {
  edit([](EngineState& s) { s.editor.delete_table(); });
}
NR_EXPORT(nr_merge_cells) int32_t nr_merge_cells() {
  // The first argument is what the caller gets when there is no document to work on, so 0 stands
  // both for that case and for a merge that did not happen.
  return edit_value(
      0, [](EngineState& s, Fonts&) { return editor_wasm::bool_result(s.editor.merge_cells()); });
}
NR_EXPORT(nr_split_cell) int32_t nr_split_cell() {
  return edit_value(
      0, [](EngineState& s, Fonts&) { return editor_wasm::bool_result(s.editor.split_cell()); });
}
NR_EXPORT(nr_cell_enter) int32_t nr_cell_enter() {
  // Asked before every Enter: outside a table it does nothing, and lays
  // nothing out again.
  int32_t moved = 0;
  // edit_if_changed wants a yes or no, while the caller wants the editor's own code, so the code
  // leaves the lambda through the captured variable. It starts at 0, which is also the answer if
  // the lambda doesn't run.
  editor_wasm::edit_if_changed([&](EngineState& s) {
    moved = static_cast<int32_t>(s.editor.cell_enter());
    // Returning false here is what keeps an ordinary Enter outside a table from costing a new
    // layout.
    return moved != 0;
  });
  return moved;
}
NR_EXPORT(nr_cell_tab) int32_t nr_cell_tab(int32_t forward) {
  return edit_value(0, [&](EngineState& s, Fonts&) {
    return static_cast<int32_t>(s.editor.cell_tab(forward != 0));
  });
}
NR_EXPORT(nr_set_table_border) void nr_set_table_border(uint32_t mode, uint32_t mode_len) {
  const std::string m = text_arg(mode, mode_len);
  edit([&](EngineState& s) { s.editor.set_table_border(m); });
}
NR_EXPORT(nr_set_table_border_style) void nr_set_table_border_style(int32_t color, float width) {
  // Colour and width are set independently, each with a flag saying whether it was given. A
  // negative colour or a width that is not positive and finite clears its flag, so the call can
  // change one and leave the other.
  edit([&](EngineState& s) {
    // NaN is not above 0, so it leaves the width as well.
    const bool has_width = width > 0.0f && std::isfinite(width);
    // The mask keeps the low 24 bits, 0xRRGGBB. For -1 it yields 0xFFFFFF, which means nothing by
    // itself: the flag before it is false then.
    s.editor.set_table_border_style(color >= 0, static_cast<uint32_t>(color) & 0xFFFFFF, has_width,
                                    has_width ? width : 0.0f);
  });
}
NR_EXPORT(nr_set_table_width) void nr_set_table_width(float percent) {
  edit([&](EngineState& s) {
    // Both bounds are exclusive. 50 is passed on as a preferred width, while 0, 100 and NaN clear
    // it, after which nr_table_state answers -1 again. NaN needs no check of its own because both
    // comparisons fail for it.
    const bool has = percent > 0.0f && percent < 100.0f;
    s.editor.set_table_preferred_width(has, has ? percent : 0.0f);
  });
}
NR_EXPORT(nr_set_col_spans) void nr_set_col_spans(uint32_t text, uint32_t text_len) {
  // A piece that does not parse is dropped without leaving a gap, so later weights move forward: "
  // 2 , x, 1" arrives as the two weights 2 and 1.
  const std::vector<float> weights = editor_wasm::parse_column_weights(text_arg(text, text_len));
  edit([&](EngineState& s) { s.editor.set_table_column_spans(weights); });
}
NR_EXPORT(nr_set_cell_background) void nr_set_cell_background(int32_t color) {
  edit([&](EngineState& s) {
    // The same colour convention as for borders: a negative value clears the flag, otherwise the
    // low 24 bits count.
    s.editor.set_cell_background(color >= 0, static_cast<uint32_t>(color) & 0xFFFFFF);
  });
}
NR_EXPORT(nr_table_state) float nr_table_state() {
  // Three answers share one float: -2 for no table or no document, -1 for automatic width,
  // otherwise the percentage. nr_set_table_width passes on just percentages above 0, so a width
  // set there can't be mistaken for one of the negative codes.
  return query(-2.0f, [](const editor_core::Editor& editor) {
    const auto [kind, percent] = editor.table_state();
    switch (kind) {
    case editor_core::TableWidth::Auto:
      return -1.0f;
    case editor_core::TableWidth::Preferred:
      return percent;
    case editor_core::TableWidth::NoTable:
      break;
    }
    return -2.0f;
  });
}
NR_EXPORT(nr_select_table_part) int32_t nr_select_table_part(int32_t part) {
  // Selecting changes no content, so this and the two exports below go through state_only and not
  // through edit.
  return state_only(0, [&](EngineState& s) {
    // The codes are 0 for the cell, 1 for the row and 3 for the column. Every other number, 2
    // included, selects the whole table, so a new code needs its own case above the default.
    switch (part) {
    case 0:
      return editor_wasm::bool_result(s.editor.select_cell());
    case 1:
      return editor_wasm::bool_result(s.editor.select_row());
    case 3:
      return editor_wasm::bool_result(s.editor.select_column());
    default:
      return editor_wasm::bool_result(s.editor.select_table());
    }
  });
}
NR_EXPORT(nr_select_row_at) int32_t nr_select_row_at(int32_t table_start, int32_t row) {
  return state_only(0, [&](EngineState& s) {
    // The two arguments are converted differently: table_start is a position in the document and
    // goes through offset_arg, while row is a plain index where a negative number means the first
    // row.
    return editor_wasm::bool_result(
        s.editor.select_row_at(editor_wasm::offset_arg(table_start), editor_wasm::index_arg(row)));
  });
}
NR_EXPORT(nr_select_column_at) int32_t nr_select_column_at(int32_t table_start, int32_t column) {
  return state_only(0, [&](EngineState& s) {
    return editor_wasm::bool_result(s.editor.select_column_at(editor_wasm::offset_arg(table_start),
                                                              editor_wasm::index_arg(column)));
  });
}

// --- lists ---

NR_EXPORT(nr_toggle_bullet) void nr_toggle_bullet() {
  edit([](EngineState& s) { s.editor.toggle_bullet(); });
}
NR_EXPORT(nr_toggle_numbered) void nr_toggle_numbered() {
  edit([](EngineState& s) { s.editor.toggle_numbered(); });
}
NR_EXPORT(nr_change_list_level) int32_t nr_change_list_level(int32_t delta) {
  return edit_value(0, [&](EngineState& s, Fonts&) {
    // The size of delta is passed on unchanged, unlike in nr_text_list_indent, which reduces it to
    // one step.
    return editor_wasm::bool_result(s.editor.change_list_level(delta));
  });
}
NR_EXPORT(nr_set_number_type) void nr_set_number_type(uint32_t text, uint32_t text_len) {
  const std::string value = text_arg(text, text_len);
  edit([&](EngineState& s) { s.editor.set_list_number_type(value); });
}
NR_EXPORT(nr_convert_lists) int32_t nr_convert_lists(int32_t to_typed) {
  return edit_value(0, [&](EngineState& s, Fonts&) {
    return static_cast<int32_t>(s.editor.convert_all_lists(to_typed != 0));
  });
}
NR_EXPORT(nr_text_list) int32_t nr_text_list(int32_t numbered) {
  return edit_value(0, [&](EngineState& s, Fonts&) {
    return static_cast<int32_t>(s.editor.insert_text_list(numbered != 0));
  });
}
NR_EXPORT(nr_text_list_fmt) int32_t nr_text_list_fmt(uint32_t code, uint32_t code_len) {
  // The code is parsed before the edit begins. An unknown one gives an empty format, so the lambda
  // returns 0 without touching the editor and no undo step is added.
  const auto format = editor_core::text_list::ListFormat::from_code(text_arg(code, code_len));
  return edit_value(0, [&](EngineState& s, Fonts&) {
    return format ? static_cast<int32_t>(s.editor.insert_text_list_fmt(*format)) : 0;
  });
}
NR_EXPORT(nr_text_list_clear) int32_t nr_text_list_clear() {
  return edit_value(
      0, [](EngineState& s, Fonts&) { return static_cast<int32_t>(s.editor.clear_text_list()); });
}
NR_EXPORT(nr_text_list_indent) int32_t nr_text_list_indent(int32_t delta) {
  return edit_value(0, [&](EngineState& s, Fonts&) {
    // The sign of delta is what counts: -3 becomes -1 and 5 becomes 1. Zero is not a neutral value
    // here; it indents by one like a positive number.
    return editor_wasm::bool_result(s.editor.text_list_indent(delta < 0 ? -1 : 1));
  });
}
NR_EXPORT(nr_text_list_kind) int32_t nr_text_list_kind() {
  return query(0, [](const editor_core::Editor& editor) {
    return static_cast<int32_t>(editor.text_list_marker_kind());
  });
}
NR_EXPORT(nr_text_list_code) uint64_t nr_text_list_code() {
  return query(editor_wasm::kEmptyResult, [](const EngineState& s) {
    const auto format = s.editor.current_text_list_format();
    // Where the caret is in no text list there is no format, and the caller gets the empty result.
    // Otherwise the code can be handed back to nr_text_list_fmt, for example "1.".
    return format ? text_result(format->code()) : editor_wasm::kEmptyResult;
  });
}
NR_EXPORT(nr_autocorrect_list) int32_t nr_autocorrect_list() {
  // Two steps: the first lambda gets a const editor and can just ask whether a list marker is
  // there to convert, the second does the conversion. When the two are changed, they must agree on
  // what counts as a match.
  return editor_wasm::edit_if_applies(
      [](const editor_core::Editor& e) { return e.autocorrect_list_applies(); },
      [](EngineState& s) { return s.editor.autocorrect_list_at_caret(); });
}

// --- named styles ---

NR_EXPORT(nr_add_style) void nr_add_style(uint32_t spec, uint32_t spec_len) {
  // Not const, because the attributes are moved out of it below. The lambda must therefore run at
  // most once; a second run would add the style without its attributes.
  editor_wasm::StyleSpec parsed = editor_wasm::parse_style_spec(text_arg(spec, spec_len));
  edit([&](EngineState& s) {
    // The label is passed as a view into parsed, which outlives the call. With no label in the
    // spec the editor gets nullopt, and the style is then listed with its name as the label.
    s.editor.add_style(parsed.name,
                       parsed.label ? std::optional<std::string_view>(*parsed.label) : std::nullopt,
                       std::move(parsed.attrs));
  });
}
NR_EXPORT(nr_apply_style) void nr_apply_style(uint32_t name, uint32_t name_len) {
  const std::string n = text_arg(name, name_len);
  edit([&](EngineState& s) {
    // An empty name is passed on as no style at all, not as a style called "". The view points
    // into n, which stays alive until edit returns.
    s.editor.apply_paragraph_resolver(n.empty() ? std::nullopt
                                                : std::optional<std::string_view>(n));
  });
}
NR_EXPORT(nr_delete_style) void nr_delete_style(uint32_t name, uint32_t name_len) {
  const std::string n = text_arg(name, name_len);
  edit([&](EngineState& s) { s.editor.delete_style(n); });
}
NR_EXPORT(nr_style_names) uint64_t nr_style_names() {
  auto state = editor_wasm::globals().state.take_head();
  // Without a document the answer is still valid JSON, an empty array, so the caller can parse the
  // result without a special case.
  if (!*state) {
    return text_result("[]");
  }
  return text_result(editor_wasm::style_list_json((*state)->editor.style_list()));
}
NR_EXPORT(nr_style_attrs) uint64_t nr_style_attrs(uint32_t name, uint32_t name_len) {
  const std::string n = text_arg(name, name_len);
  auto state = editor_wasm::globals().state.take();
  if (!*state) {
    return text_result("{}");
  }
  return text_result(editor_wasm::style_attrs_json((*state)->editor.style_attrs(n)));
}
NR_EXPORT(nr_current_style) uint64_t nr_current_style() {
  return query(editor_wasm::kEmptyResult, [](const editor_core::Editor& editor) {
    // A paragraph without a named style gives an empty text, which nr_apply_style in turn reads as
    // no style.
    return text_result(editor.current_paragraph_resolver().value_or(std::string()));
  });
}

// --- page numbers ---

NR_EXPORT(nr_set_page_number) void nr_set_page_number(uint32_t spec, uint32_t spec_len) {
  const editor_core::PageNumberSpec parsed =
      editor_wasm::parse_page_number_spec(text_arg(spec, spec_len));
  edit([&](EngineState& s) { s.editor.set_page_number(parsed); });
}
NR_EXPORT(nr_page_number_state) uint64_t nr_page_number_state() {
  return query(editor_wasm::kEmptyResult, [](const EngineState& s) {
    const auto config = s.editor.page_number_config();
    // The text has the same field layout as the one nr_set_page_number reads, so a caller can
    // fetch it, change one field and send it back.
    return config ? text_result(editor_core::page_number_spec_text(*config))
                  : editor_wasm::kEmptyResult;
  });
}
NR_EXPORT(nr_toggle_page_number) int32_t nr_toggle_page_number() {
  return edit_value(0, [](EngineState& s, Fonts&) {
    return editor_wasm::bool_result(s.editor.toggle_page_number());
  });
}

// --- hyperlinks, search and replace ---

NR_EXPORT(nr_apply_hyperlink) void nr_apply_hyperlink(uint32_t url, uint32_t url_len) {
  const std::string u = text_arg(url, url_len);
  edit([&](EngineState& s) { s.editor.apply_hyperlink(u); });
}
NR_EXPORT(nr_autolink) int32_t nr_autolink() {
  // Asked and then done, as in nr_autocorrect_list: the question gets a const editor, and the edit
  // follows when the answer is yes.
  return editor_wasm::edit_if_applies(
      [](const editor_core::Editor& e) { return e.autolink_applies(); },
      [](EngineState& s) { return s.editor.autolink_at_caret(); });
}
NR_EXPORT(nr_search_set)
int32_t nr_search_set(uint32_t text, uint32_t text_len, int32_t match_case) {
  const std::string q = text_arg(text, text_len);
  // Returns the number of matches. Which of them is current is a separate question for
  // nr_search_current.
  return state_only(
      0, [&](EngineState& s) { return static_cast<int32_t>(s.editor.search(q, match_case != 0)); });
}
NR_EXPORT(nr_search_count) int32_t nr_search_count() {
  return query(0, [](const EngineState& s) {
    return static_cast<int32_t>(s.editor.search_matches().size());
  });
}
NR_EXPORT(nr_search_current) int32_t nr_search_current() {
  return query(-1, [](const EngineState& s) { return editor_wasm::current_match(s.editor); });
}
NR_EXPORT(nr_search_next) int32_t nr_search_next() {
  // -1 covers both a missing document and a search without a current match. The value returned is
  // the new index, so the caller needs no second call after moving.
  return state_only(-1, [](EngineState& s) {
    s.editor.find_next();
    return editor_wasm::current_match(s.editor);
  });
}
NR_EXPORT(nr_search_prev) int32_t nr_search_prev() {
  return state_only(-1, [](EngineState& s) {
    s.editor.find_prev();
    return editor_wasm::current_match(s.editor);
  });
}
NR_EXPORT(nr_search_refresh) void nr_search_refresh() {
  // state_only needs a value to return; the 0 is discarded. The same holds for nr_search_clear.
  state_only(0, [](EngineState& s) {
    s.editor.refresh_search();
    return 0;
  });
}
NR_EXPORT(nr_search_clear) void nr_search_clear() {
  state_only(0, [](EngineState& s) {
    s.editor.clear_search();
    return 0;
  });
}
NR_EXPORT(nr_search_rects) uint64_t nr_search_rects() {
  auto state = editor_wasm::globals().state.take();
  if (!*state) {
    return text_result("[]");
  }
  EngineState& s = **state;
  std::vector<layout::SelectionRect> rects;
  const int32_t current = editor_wasm::current_match(s.editor);
  for (std::size_t i = 0; i < s.editor.search_matches().size(); ++i) {
    // With no current match, current is -1, which no index equals, so the rectangles of all
    // matches are returned.
    if (static_cast<int32_t>(i) == current) {
      continue; // shown as the selection
    }
    const auto [a, b] = s.editor.search_matches()[i];
    // One match can give several rectangles, for instance when it runs over a line break, so the
    // number of rectangles is not the number of matches.
    for (const auto& r : s.caret_index().selection_rects(a, b)) {
      rects.push_back(r);
    }
  }
  return text_result(editor_wasm::rects_json(rects));
}
NR_EXPORT(nr_replace_current) int32_t nr_replace_current(uint32_t text, uint32_t text_len) {
  const std::string r = text_arg(text, text_len);
  return edit_value(0, [&](EngineState& s, Fonts&) {
    return editor_wasm::bool_result(s.editor.replace_current(r));
  });
}
NR_EXPORT(nr_replace_all) int32_t nr_replace_all(uint32_t text, uint32_t text_len) {
  const std::string r = text_arg(text, text_len);
  // Returns how many matches were replaced. The count comes from a single edit, so the document is
  // laid out once however many there were.
  return edit_value(
      0, [&](EngineState& s, Fonts&) { return static_cast<int32_t>(s.editor.replace_all(r)); });
}

// --- tab grids ---

NR_EXPORT(nr_word_tab_grid) int32_t nr_word_tab_grid() {
  return edit_value(0, [](EngineState& s, Fonts&) {
    return editor_wasm::bool_result(s.editor.apply_word_tab_grid());
  });
}
NR_EXPORT(nr_extend_tab_grid) int32_t nr_extend_tab_grid(float step) {
  return edit_value(0, [&](EngineState& s, Fonts&) {
    return editor_wasm::bool_result(s.editor.extend_tab_grid(step));
  });
}
