// Editing and formatting exports: each decodes its arguments, runs one
// editor operation and lays the document out again; plus the clipboard
// (the engine's own rich copy and the paste fragment), the format painter and
// the getters that keep the ribbon in step with the caret.
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/numeric.h"
#include "editor-core/case_conv.h"
#include "editor-core/formatting.h"
#include "editor-core/paste.h"
#include "editor-wasm/edit_exports.h"
#include "editor-wasm/edit_support.h"
#include "editor-wasm/exports.h"
#include "editor-wasm/json.h"
#include "editor-wasm/paste_fragment.h"
#include "editor-wasm/state.h"

namespace editor_wasm {
namespace {

namespace cm = editor_core::char_mutation;
namespace pm = editor_core::para_mutation;

// The plain text and blocks of the last non-empty copy; lives across documents.
struct CopiedFragment {
  // The key for the blocks below: nr_paste uses them only when the text it is given equals this
  // string exactly.
  std::string text;
  // The same selection as styled blocks, taken in the same nr_copy call as the text, so the two
  // always describe one copy.
  std::vector<editor_core::PasteBlock> blocks;
};
// The one slot shared by nr_copy, which fills it, and nr_paste, which reads it. It is a
// function-local static outside EngineState, built on first use, so replacing the document state
// does not empty it.
Cell<std::optional<CopiedFragment>>& copied_cell() {
  static Cell<std::optional<CopiedFragment>> cell;
  return cell;
}

// Tab alignment codes the front end may send; others are stored as left.
uint8_t tab_kind_arg(int32_t code) {
  // The switch runs on the full int32_t before the cast to a byte. A bare cast would turn 257 into
  // 1; here 257, 3 and -1 all give 0.
  switch (code) {
  case 1:
  case 2:
  case 4:
  case 5:
    return static_cast<uint8_t>(code);
  default:
    return 0;
  }
}

// Every run of every paragraph (cells included) restyled with the caret's
// family, size and colours; text, flags and extra attributes stay.
void merge_runs(std::vector<editor_core::PasteBlock>& blocks, const udf_model::CharStyle& caret) {
  // Works in place on one paragraph, and serves both top-level paragraphs and those inside table
  // cells.
  auto restyle = [&](editor_core::PastePara& para) {
    for (auto& run : para.runs) {
      run.style.family = caret.family;
      run.style.size = caret.size;
      run.style.foreground = caret.foreground;
      run.style.background = caret.background;
    }
  };
  for (auto& block : blocks) {
    // get_if gives null for a block of another kind, so a block that is neither a paragraph nor a
    // table passes through unchanged.
    if (auto* para = std::get_if<editor_core::PastePara>(&block)) {
      restyle(*para);
    } else if (auto* table = std::get_if<editor_core::PasteTable>(&block)) {
      for (auto& row : table->rows) {
        for (auto& cell : row) {
          for (auto& para : cell) {
            restyle(para);
          }
        }
      }
    }
  }
}

// The number type as the paragraph state shows it: ASCII letters, digits
// and "_" only, so it can stand in the JSON unescaped.
std::string number_type_key(std::string_view value) {
  // Other characters are dropped, not replaced: a value such as `a-b"1` comes out as `ab1`, and
  // one with no allowed character gives an empty string.
  std::string out;
  for (char c : value) {
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (keep) {
      out += c;
    }
  }
  return out;
}

// Builds the JSON object that nr_para_state returns. Lengths are written with three decimals and
// line spacing with four, so a caller reading them back gets rounded values, not the stored
// floats.
std::string para_state_json(const editor_core::Editor& editor) {
  const udf_model::ParagraphStyle style = editor.current_paragraph_style();
  JsonWriter w;
  w.begin_object();
  w.key("align").integer(style.alignment);
  w.key("left").fixed(style.left_indent, 3);
  w.key("right").fixed(style.right_indent, 3);
  w.key("first").fixed(style.first_line_indent, 3);
  w.key("line_spacing").fixed(style.line_spacing, 4);
  w.key("space_above").fixed(style.space_above, 3);
  w.key("space_below").fixed(style.space_below, 3);
  w.key("bulleted").boolean(style.bulleted);
  w.key("numbered").boolean(style.numbered);
  w.key("nt").string(number_type_key(editor.current_number_type()));
  w.key("tabs").begin_array();
  // The kind is written as stored, without going through tab_kind_arg. With no tabs the key still
  // appears, holding an empty array.
  for (const auto& tab : style.tabs) {
    w.begin_object();
    w.key("pos").fixed(tab.position, 3);
    w.key("align").integer(tab.kind);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return w.take();
}

// The exports take plain floats, so NaN is how a caller says "no value". Turning it into nullopt
// here keeps an absent value distinct from a real 0, which is passed on as 0.
std::optional<float> unless_nan(float v) {
  return std::isnan(v) ? std::nullopt : std::optional<float>(v);
}

// Maps a formatting code to an editor operation. The codes form part of the interface with the
// caller, so existing numbers must keep their meaning.
void format_code(editor_core::Editor& e, int32_t code) {
  switch (code) {
  case 0:
    // The new value is the opposite of "all bold". A selection that is only partly bold therefore
    // becomes bold throughout, and the next call clears it. Italic and underline work the same
    // way.
    e.apply_char_style(cm::set_bold(!e.selection_all_bold()));
    break;
  case 1:
    e.apply_char_style(cm::set_italic(!e.selection_all_italic()));
    break;
  case 2:
    e.apply_char_style(cm::set_underline(!e.selection_all_underline()));
    break;
  case 3:
    // Unlike the three cases above, no target value is worked out here: the toggle mutation itself
    // decides what the new state is.
    e.apply_char_style(cm::toggle_strikethrough());
    break;
  case 4:
    e.apply_char_style(cm::toggle_subscript());
    break;
  case 5:
    e.apply_char_style(cm::toggle_superscript());
    break;
  case 6:
    // Character part and paragraph part, each its own undo step (the
    // character part takes none when it only resets the caret style).
    e.apply_char_style(cm::clear());
    e.apply_paragraph_style(pm::clear());
    break;
  // The alignment value is the code less 10, so 10 gives 0 and 13 gives 3. A further alignment
  // code would have to follow on from these for the subtraction to hold.
  case 10:
  case 11:
  case 12:
  case 13:
    e.apply_paragraph_style(pm::align(static_cast<uint8_t>(code - 10)));
    break;
  default:
    break;
  }
}

} // namespace
} // namespace editor_wasm

using editor_wasm::edit;
using editor_wasm::edit_value;
using editor_wasm::EngineState;
using editor_wasm::query;

// --- typing and deletion ---

NR_EXPORT(nr_insert) void nr_insert(uint32_t text, uint32_t text_len) {
  // The argument is turned into an owned string before edit starts, and the lambda then refers to
  // that local, which outlives the call.
  const std::string t = editor_wasm::text_arg(text, text_len);
  edit([&](EngineState& s) { s.editor.insert(t); });
}
NR_EXPORT(nr_enter) void nr_enter() {
  edit([](EngineState& s) {
    // The order matters: continue_text_list has to see the document with the paragraph break
    // already in it. Both calls share one edit, so the layout is not redone between them.
    s.editor.press_enter();
    s.editor.continue_text_list();
  });
}
NR_EXPORT(nr_backspace) void nr_backspace() {
  edit([](EngineState& s) { s.editor.backspace(); });
}
NR_EXPORT(nr_delete) void nr_delete() {
  edit([](EngineState& s) { s.editor.delete_forward(); });
}
NR_EXPORT(nr_delete_word_back) void nr_delete_word_back() {
  edit([](EngineState& s) { s.editor.delete_word_back(); });
}
NR_EXPORT(nr_delete_word_forward) void nr_delete_word_forward() {
  edit([](EngineState& s) { s.editor.delete_word_forward(); });
}
NR_EXPORT(nr_insert_page_break) void nr_insert_page_break() {
  edit([](EngineState& s) { s.editor.insert_page_break(); });
}

// --- undo and redo ---

NR_EXPORT(nr_undo) void nr_undo() {
  edit([](EngineState& s) { s.editor.undo_step(); });
}
NR_EXPORT(nr_redo) void nr_redo() {
  edit([](EngineState& s) { s.editor.redo_step(); });
}
NR_EXPORT(nr_can_undo) int32_t nr_can_undo() {
  return query(0, [](const editor_core::Editor& editor) { return editor.can_undo() ? 1 : 0; });
}
NR_EXPORT(nr_can_redo) int32_t nr_can_redo() {
  return query(0, [](const editor_core::Editor& editor) { return editor.can_redo() ? 1 : 0; });
}
// Any nonzero value opens a group and 0 closes it. The state is held only for the length of this
// call, so the edits of a group come as separate export calls between the two.
NR_EXPORT(nr_undo_group) void nr_undo_group(int32_t begin) {
  // State only: no font set needed and nothing to lay out.
  auto state = editor_wasm::globals().state.take();
  if (!*state) {
    return;
  }
  if (begin != 0) {
    (*state)->editor.begin_undo_group();
  } else {
    (*state)->editor.end_undo_group();
  }
}

// --- clipboard ---

NR_EXPORT(nr_copy) uint64_t nr_copy() {
  auto state = editor_wasm::globals().state.take();
  if (!*state) {
    return editor_wasm::kEmptyResult;
  }
  const editor_core::Editor& e = (*state)->editor;
  std::string text = e.selected_text();
  // An empty selection leaves the earlier fragment in place, so a copy with only a caret does not
  // cost the user the last rich copy. The empty text is still returned.
  if (!text.empty()) {
    // The state is still held here, so text and blocks come from the same selection. nr_paste also
    // reaches for this cell while it has the state; keep that order in both.
    auto copied = editor_wasm::copied_cell().take();
    *copied = editor_wasm::CopiedFragment{text, e.selected_blocks()};
  }
  return editor_wasm::text_result(text);
}
// Returns the same text as nr_copy but leaves the stored fragment alone, so calling it does not
// affect what a later rich paste inserts.
NR_EXPORT(nr_selected_text) uint64_t nr_selected_text() {
  return query(editor_wasm::kEmptyResult, [](const EngineState& s) {
    return editor_wasm::text_result(s.editor.selected_text());
  });
}
NR_EXPORT(nr_selected_html) uint64_t nr_selected_html() {
  return query(editor_wasm::kEmptyResult, [](const EngineState& s) {
    return editor_wasm::text_result(s.editor.selected_html());
  });
}
NR_EXPORT(nr_selected_rtf) uint64_t nr_selected_rtf() {
  return query(editor_wasm::kEmptyResult, [](const EngineState& s) {
    // A missing RTF form becomes empty text, so the caller cannot tell it from an empty one.
    return editor_wasm::text_result(s.editor.selected_rtf().value_or(std::string()));
  });
}

// Chooses between three ways of inserting. The stored blocks serve only if rich_mode is nonzero
// and the incoming text is what nr_copy last saved; if the clipboard has since received other
// text, the comparison fails and the text goes in plain.
NR_EXPORT(nr_paste)
void nr_paste(int32_t rich_mode, uint32_t text, uint32_t text_len, int32_t list_mode) {
  const std::string t = editor_wasm::text_arg(text, text_len);
  edit([&](EngineState& s) {
    std::vector<editor_core::PasteBlock> blocks;
    if (rich_mode != 0) {
      auto copied = editor_wasm::copied_cell().take();
      // The comparison is byte for byte. If the caller changes the copied text on its way back,
      // for example its line endings, the blocks no longer match and the paste falls back to plain
      // text.
      if (*copied && (*copied)->text == t && !(*copied)->blocks.empty()) {
        // Copied rather than moved out of the cell, so the same fragment can be pasted again.
        // merge_runs then alters only this copy.
        blocks = (*copied)->blocks;
      }
    }
    // Mode 2 gives the runs the caret's look and does not consult list_mode. Any other nonzero
    // mode keeps the copied styles and takes the branch below.
    if (!blocks.empty() && rich_mode == 2) {
      // The caret style has to be read before the insertion, while the caret still stands at the
      // target position.
      editor_wasm::merge_runs(blocks, s.editor.effective_caret_style());
      s.editor.insert_fragment_blocks(std::move(blocks));
    } else if (!blocks.empty()) {
      s.editor.insert_fragment_blocks_as(
          std::move(blocks), list_mode != 0 ? editor_core::Editor::kPasteListsAsTyped
                                            : editor_core::Editor::kPasteListsAsAttributes);
    } else if (!t.empty()) {
      s.editor.insert(t);
    }
  });
}

// Pastes blocks decoded from the caller's bytes instead of the stored copy, so nr_copy's fragment
// plays no part here. Only paste_mode 2 merges styles; every other value keeps those of the
// fragment.
NR_EXPORT(nr_paste_fragment)
void nr_paste_fragment(int32_t paste_mode, uint32_t bytes, uint32_t bytes_len, int32_t list_mode) {
  const std::vector<uint8_t> fragment = editor_wasm::bytes_arg(bytes, bytes_len);
  edit([&](EngineState& s) {
    const bool merge = paste_mode == 2;
    auto blocks = editor_wasm::read_paste_fragment(
        fragment, merge ? editor_wasm::FragmentStyles::Merge : editor_wasm::FragmentStyles::Keep,
        s.editor.effective_caret_style());
    // Merging takes precedence over list_mode: paste_mode 2 with list_mode 1 gives
    // kPasteListsAsTheyCome. list_mode matters only when the styles are kept.
    const auto mode = merge            ? editor_core::Editor::kPasteListsAsTheyCome
                      : list_mode != 0 ? editor_core::Editor::kPasteListsAsTyped
                                       : editor_core::Editor::kPasteListsAsAttributes;
    s.editor.insert_fragment_blocks_as(std::move(blocks), mode);
  });
}

// --- character formatting ---

NR_EXPORT(nr_format) void nr_format(int32_t code) {
  edit([&](EngineState& s) { editor_wasm::format_code(s.editor, code); });
}
NR_EXPORT(nr_font_family) void nr_font_family(uint32_t family, uint32_t family_len) {
  std::string f = editor_wasm::text_arg(family, family_len);
  edit([&](EngineState& s) { s.editor.apply_char_style(editor_wasm::cm::set_family(f)); });
}
NR_EXPORT(nr_font_size) void nr_font_size(float points) {
  edit([&](EngineState& s) {
    // A NaN size would be stored as is and written unreadable: no change.
    if (std::isnan(points)) {
      return;
    }
    // A size outside the limits is not refused but moved to the nearer one.
    s.editor.apply_char_style(editor_wasm::cm::set_size(
        base::clamp(points, editor_core::kMinFontSize, editor_core::kMaxFontSize)));
  });
}
NR_EXPORT(nr_font_size_delta) void nr_font_size_delta(float points) {
  edit([&](EngineState& s) {
    if (std::isnan(points)) {
      return; // as above
    }
    s.editor.apply_char_style(editor_wasm::cm::change_size(points));
  });
}
NR_EXPORT(nr_char_color) void nr_char_color(int32_t foreground, int32_t background) {
  // A negative number stands for no colour. Otherwise only the low 24 bits are kept, so 0x12FF8000
  // becomes 0xFF8000.
  auto color = [](int32_t c) {
    return c < 0 ? std::nullopt : std::optional<uint32_t>(static_cast<uint32_t>(c) & 0xFFFFFF);
  };
  edit([&](EngineState& s) {
    s.editor.apply_char_style(editor_wasm::cm::set_colors(color(foreground), color(background)));
  });
}
NR_EXPORT(nr_change_case) void nr_change_case(int32_t code) {
  edit([&](EngineState& s) {
    // The range is checked before narrowing to a byte, since 257 would otherwise wrap to 1. Codes
    // outside 0 to 4 act as code 0 instead of being ignored.
    s.editor.change_case(
        editor_core::case_mode_from_code(code >= 0 && code <= 4 ? static_cast<uint8_t>(code) : 0));
  });
}
NR_EXPORT(nr_copy_format) uint64_t nr_copy_format() {
  auto state = editor_wasm::globals().state.take();
  if (!*state) {
    return editor_wasm::kEmptyResult;
  }
  EngineState& s = **state;
  // The picked-up style lives in the engine state, replaces any earlier one and stays there until
  // nr_apply_format needs it. The returned text is only a description of it.
  s.painter = s.editor.caret_char_style();
  return editor_wasm::text_result(editor_core::describe_char_style(*s.painter));
}
NR_EXPORT(nr_apply_format) void nr_apply_format() {
  edit([](EngineState& s) {
    // Without an earlier nr_copy_format there is nothing to apply. The style is not cleared after
    // use, so one pick-up can serve several selections.
    if (!s.painter) {
      return;
    }
    s.editor.apply_char_style(editor_wasm::cm::apply_style(*s.painter));
  });
}

// --- state getters ---

NR_EXPORT(nr_state_bold) int32_t nr_state_bold() {
  // This is the same test format_code makes before switching bold, so a 1 here means the next
  // nr_format(0) removes bold and a 0 means it sets it. Italic and underline pair up likewise.
  return query(
      0, [](const editor_core::Editor& editor) { return editor.selection_all_bold() ? 1 : 0; });
}
NR_EXPORT(nr_state_italic) int32_t nr_state_italic() {
  return query(
      0, [](const editor_core::Editor& editor) { return editor.selection_all_italic() ? 1 : 0; });
}
NR_EXPORT(nr_state_underline) int32_t nr_state_underline() {
  return query(0, [](const editor_core::Editor& editor) {
    return editor.selection_all_underline() ? 1 : 0;
  });
}
NR_EXPORT(nr_state_strike) int32_t nr_state_strike() {
  return query(
      0, [](const editor_core::Editor& editor) { return editor.selection_all_strike() ? 1 : 0; });
}
NR_EXPORT(nr_state_sub) int32_t nr_state_sub() {
  return query(0, [](const editor_core::Editor& editor) {
    return editor.selection_all_subscript() ? 1 : 0;
  });
}
NR_EXPORT(nr_state_sup) int32_t nr_state_sup() {
  return query(0, [](const editor_core::Editor& editor) {
    return editor.selection_all_superscript() ? 1 : 0;
  });
}
NR_EXPORT(nr_state_font_family) uint64_t nr_state_font_family() {
  return query(editor_wasm::kEmptyResult, [](const editor_core::Editor& editor) {
    // When the editor reports no family for the selection, the result is empty text.
    return editor_wasm::text_result(editor.selection_family().value_or(std::string()));
  });
}
NR_EXPORT(nr_state_font_size) float nr_state_font_size() {
  return query(-1.0f, [](const editor_core::Editor& editor) {
    // -1 marks a selection for which the editor reports no size; callers must check for it before
    // showing the number.
    return editor.selection_size_pt().value_or(-1.0f);
  });
}
NR_EXPORT(nr_state_alignment) int32_t nr_state_alignment() {
  return query(0, [](const editor_core::Editor& editor) {
    return static_cast<int32_t>(editor.current_alignment());
  });
}
NR_EXPORT(nr_para_state) uint64_t nr_para_state() {
  auto state = editor_wasm::globals().state.take_head(); // the editor read only
  if (!*state) {
    // An empty object, not empty text, so the caller can parse the result as JSON even with no
    // document.
    return editor_wasm::text_result("{}");
  }
  return editor_wasm::text_result(editor_wasm::para_state_json((*state)->editor));
}

// --- paragraph formatting ---

NR_EXPORT(nr_para_spacing)
void nr_para_spacing(float line_spacing, float space_above, float space_below) {
  using editor_wasm::unless_nan;
  // Each value is optional on its own: 1.5, NaN, NaN passes on a line spacing of 1.5 and no value
  // for the space above or below.
  edit([&](EngineState& s) {
    s.editor.apply_paragraph_style(editor_wasm::pm::set_spacing(
        unless_nan(line_spacing), unless_nan(space_above), unless_nan(space_below)));
  });
}
NR_EXPORT(nr_set_indents) void nr_set_indents(float left, float right, float first_line) {
  using editor_wasm::unless_nan;
  // Left and right indents stop at 0, while the first line may be negative, as a hanging indent
  // needs. So left -5 becomes 0 but first_line -18 stays -18. An absent value stays absent and
  // does not turn into 0.
  auto at_least_zero = [](std::optional<float> v) {
    return v ? std::optional<float>(base::fmax(*v, 0.0f)) : v;
  };
  edit([&](EngineState& s) {
    s.editor.apply_paragraph_style(editor_wasm::pm::set_indents(
        at_least_zero(unless_nan(left)), at_least_zero(unless_nan(right)), unless_nan(first_line)));
  });
}
NR_EXPORT(nr_indent) void nr_indent(float delta) {
  edit([&](EngineState& s) {
    if (std::isnan(delta)) {
      return; // a NaN indent would corrupt the attribute
    }
    s.editor.apply_paragraph_style(editor_wasm::pm::change_indent(delta));
  });
}
NR_EXPORT(nr_set_tab) void nr_set_tab(float position, int32_t alignment, float old_position) {
  edit([&](EngineState& s) {
    // A negative position is raised to 0. NaN as old_position means the call names no earlier tab.
    // A caller that takes old_position from nr_para_state holds a value rounded to three decimals.
    s.editor.apply_paragraph_style(editor_wasm::pm::set_tab(base::fmax(position, 0.0f),
                                                            editor_wasm::tab_kind_arg(alignment),
                                                            editor_wasm::unless_nan(old_position)));
  });
}
NR_EXPORT(nr_remove_tab) void nr_remove_tab(float position) {
  edit([&](EngineState& s) {
    // The position is handed on as given, without the lower bound nr_set_tab applies. Values read
    // from nr_para_state are rounded to three decimals, so they can differ slightly from the
    // stored position.
    s.editor.apply_paragraph_style(editor_wasm::pm::remove_tab(position));
  });
}
NR_EXPORT(nr_clear_tabs) void nr_clear_tabs() {
  edit([](EngineState& s) { s.editor.apply_paragraph_style(editor_wasm::pm::clear_tabs()); });
}
