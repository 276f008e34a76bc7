// The native editing commands (the doc_* rows of the master table): the
// host keeps each document in its own editor (an OpenDoc of the document
// table, app/services/native_doc.h), edits it, lays it out again and answers
// with the document's state, from which the page draws caret, selection and
// toolbar and learns which page images changed. Every body holds the
// document table for its whole work; the copy and paste bodies reach the
// clipboard with the table released.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/ipc/desktop.h"
#include "app/ipc/ipc_json.h"
#include "app/services/app_state.h"

namespace norvak_app {

inline constexpr std::string_view kLockError = "kilit hatası";
inline constexpr std::string_view kDocClosed = "doküman kapalı";
inline constexpr std::string_view kNoPath = "__NO_PATH__";
inline constexpr std::string_view kNewDocName = "Adsız.udf";

// The page's table picker and size dialog go up to these; larger counts from
// a call are lowered to them (as the engine does), so that no count from
// outside sizes an allocation while the table is held.
inline constexpr uint64_t kMaxTableRows = 500;
inline constexpr uint64_t kMaxTableColumns = 63;

// ---- Answers ----

// Page-local rectangles in points.
struct CaretRect {
  uint64_t page = 0;
  float x_pt = 0, top_pt = 0, height_pt = 0;
};
struct SelRect {
  uint64_t page = 0;
  float x_pt = 0, y_pt = 0, w_pt = 0, h_pt = 0;
};
// `align`: the stop's kind, 0 left, 1 right, 2 centre, 4 decimal, 5 bar.
struct TabStopOut {
  float position_pt = 0;
  uint8_t align = 0;
};

// The answer of every command that edits or moves.
struct DocState {
  bool relayout = false; // laid out again: page images may have changed
  uint64_t n_pages = 0;
  std::optional<CaretRect> caret; // of the selection head
  std::vector<SelRect> sel;       // the primary range, line by line
  bool dirty = false;
  bool can_undo = false;
  bool can_redo = false;
  bool bold = false, italic = false, underline = false, strike = false;
  bool subscript = false, superscript = false;
  uint8_t alignment = 0;              // 0 left, 1 centred, 2 right, 3 justified
  std::optional<float> font_size_pt;  // none when mixed
  uint32_t foreground = 0;            // 0xRRGGBB of the caret's style
  uint32_t background = 0xFFFFFF;
  float left_indent_pt = 0, right_indent_pt = 0, first_line_indent_pt = 0;
  std::vector<TabStopOut> tab_stops;
  std::vector<uint64_t> page_ver;
};
void to_json(ipc::OrderedJson& j, const DocState& state);

// The answer of doc_new and open_doc.
struct DocInfo {
  uint64_t id = 0;
  std::string name;
  std::string path;
  uint64_t n_pages = 0;
  float page_w_pt = 0, page_h_pt = 0;
  float margin_left_pt = 0, margin_right_pt = 0, margin_top_pt = 0, margin_bottom_pt = 0;
  std::vector<uint64_t> page_ver;
};
void to_json(ipc::OrderedJson& j, const DocInfo& info);

using StateAnswer = std::expected<DocState, std::string>;

// The layout options of a native document: no extra word or line spacing,
// the watermark's opacity, the body region, the verification footer on, and
// the advanced mode on or (at creation) off.
layout::LayoutOptions native_layout_options(bool advanced);

// The state of an open document as it stands.
DocState doc_state_of(const OpenDoc& doc, bool relayout);

// The offset one line below the caret (the head itself without a caret
// rectangle).
uint64_t caret_down(const OpenDoc& doc);

// The name a document opened from `path` shows: its last component, or the
// whole path when it has none (a root, or a path ending in "..").
std::string doc_display_name(std::string_view path);

// ---- The document table ----

std::expected<DocInfo, std::string> doc_new(AppState& state);
// Errors: the read error ("<message> (os error <n>)"), the parse error in
// its diagnostic form, kLockError.
std::expected<DocInfo, std::string> open_doc(AppState& state, std::string_view path);
// The path written. Errors: kLockError, kDocClosed, kNoPath (no non-blank
// path), the writer's diagnostic, the atomic write's text.
std::expected<std::string, std::string> doc_save(AppState& state, uint64_t id,
                                                 const std::optional<std::string>& path);
void close_doc(AppState& state, uint64_t id);
StateAnswer doc_state(AppState& state, uint64_t id);

// ---- Text editing and undo ----

StateAnswer doc_insert(AppState& state, uint64_t id, std::string_view text);
StateAnswer doc_backspace(AppState& state, uint64_t id);
StateAnswer doc_delete(AppState& state, uint64_t id);
StateAnswer doc_delete_word_back(AppState& state, uint64_t id);
StateAnswer doc_delete_word_forward(AppState& state, uint64_t id);
StateAnswer doc_enter(AppState& state, uint64_t id);
StateAnswer doc_insert_page_break(AppState& state, uint64_t id);
StateAnswer doc_undo(AppState& state, uint64_t id);
StateAnswer doc_redo(AppState& state, uint64_t id);

// ---- Caret and selection (no relayout) ----

StateAnswer doc_caret_set(AppState& state, uint64_t id, uint64_t off);
StateAnswer doc_select(AppState& state, uint64_t id, uint64_t anchor, uint64_t head);
StateAnswer doc_caret_point(AppState& state, uint64_t id, uint64_t page, float x_pt, float y_pt,
                            bool select);
StateAnswer doc_select_word(AppState& state, uint64_t id, uint64_t page, float x_pt, float y_pt,
                            bool whole_line);
// `dir`: "left", "right", "up", "down", "home", "end", "wordleft",
// "wordright", "docstart", "docend"; any other text moves nothing.
StateAnswer doc_move(AppState& state, uint64_t id, std::string_view dir, bool select);

// ---- Character formatting ----

// `kind`: "bold", "italic", "underline", "strike", "superscript",
// "subscript", "clear", "align_left", "align_center", "align_right",
// "align_justify"; any other text changes nothing.
StateAnswer doc_format(AppState& state, uint64_t id, std::string_view kind);
StateAnswer doc_font_size(AppState& state, uint64_t id, float size_pt);
StateAnswer doc_font_size_delta(AppState& state, uint64_t id, float delta);
StateAnswer doc_font_family(AppState& state, uint64_t id, std::string family);
StateAnswer doc_char_color(AppState& state, uint64_t id, std::optional<uint32_t> foreground,
                           std::optional<uint32_t> background);
StateAnswer doc_change_case(AppState& state, uint64_t id, std::string_view mode);
// The copied style's description ("Arial · 14 pt · Kalın").
std::expected<std::string, std::string> doc_copy_format(AppState& state, uint64_t id);
StateAnswer doc_apply_format(AppState& state, uint64_t id);

// ---- Paragraph formatting, tabs, lists and the view ----

StateAnswer doc_indent(AppState& state, uint64_t id, float delta_pt);
StateAnswer doc_set_indents(AppState& state, uint64_t id, std::optional<float> left,
                            std::optional<float> right, std::optional<float> first_line);
StateAnswer doc_para_spacing(AppState& state, uint64_t id, std::optional<float> line_spacing,
                             std::optional<float> space_above, std::optional<float> space_below);
StateAnswer doc_set_tab(AppState& state, uint64_t id, float position_pt, int64_t align,
                        std::optional<float> from_pt);
StateAnswer doc_remove_tab(AppState& state, uint64_t id, float position_pt);
StateAnswer doc_clear_tabs(AppState& state, uint64_t id);
StateAnswer doc_toggle_bullet(AppState& state, uint64_t id);
StateAnswer doc_toggle_numbered(AppState& state, uint64_t id);
StateAnswer doc_toggle_marks(AppState& state, uint64_t id);
StateAnswer doc_set_mode(AppState& state, uint64_t id, bool optimized);

// The stop kind of a doc_set_tab `align`: 0, 1, 2, 4 and 5 as they are,
// everything else left (0).
uint8_t tab_kind_of(int64_t align);
// A length from a call as the document may hold it: an infinite one (a JSON
// number beyond the float range) becomes the largest finite float of its
// sign, and a NaN 0, so that no non-finite number reaches a paragraph.
float finite_length(float points);

// ---- Tables ----

StateAnswer doc_insert_table(AppState& state, uint64_t id, uint64_t rows, uint64_t cols);
StateAnswer doc_insert_row(AppState& state, uint64_t id, bool above);
StateAnswer doc_delete_row(AppState& state, uint64_t id);
StateAnswer doc_insert_column(AppState& state, uint64_t id, bool left);
StateAnswer doc_delete_column(AppState& state, uint64_t id);
StateAnswer doc_merge_cells(AppState& state, uint64_t id);

// ---- Copy and paste ----

// Puts the selection's plain text on the clipboard and keeps its styled
// segments as the rich copy; nothing for a collapsed selection. Errors:
// kLockError, kDocClosed, the clipboard's text.
std::expected<std::monostate, std::string> doc_copy(AppState& state, Clipboard* clipboard,
                                                    uint64_t id);
// Pastes the rich copy (with `rich`, while the clipboard still holds its
// text) or the clipboard's plain text.
StateAnswer doc_paste(AppState& state, Clipboard* clipboard, uint64_t id, bool rich);

} // namespace norvak_app
