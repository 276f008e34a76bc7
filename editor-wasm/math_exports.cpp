// Exports of the formula dialog: the one structured formula editor of the
// module (begin, keys, palette structures, pointer, selection styling, undo),
// its view (math_view.h), and the four formula settings that
// every later formula image and editor view uses.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/numeric.h"
#include "editor-wasm/exports.h"
#include "editor-wasm/formula_text.h"
#include "editor-wasm/frame.h"
#include "editor-wasm/math_view.h"
#include "editor-wasm/state.h"
#include "math/edit.h"
#include "snapshot/math_render.h"

namespace editor_wasm {
namespace {

using MathCell = Cell<std::optional<math::edit::MathEditor>>;

// The formula editor cell: empty at load, independent of the open document.
MathCell& math_cell() {
  // A function-local static is built on the first call, so the cell exists before whichever code
  // asks for it first.
  static MathCell cell;
  return cell;
}

// Surrogates are refused because they are halves of a UTF-16 pair and not characters: 0xD7FF and
// 0xE000 pass, 0xD800 to 0xDFFF do not. A negative number fails the first test.
bool is_scalar_value(int32_t v) {
  return v >= 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
}

// Works on bytes and knows only the ASCII blanks: a no-break space (bytes C2 A0) counts as
// content. An empty text gives true, so nr_math_begin treats it like a blank one.
bool only_white_space(std::string_view text) {
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') {
      return false;
    }
  }
  return true;
}

// Runs `edit` on the editor when one exists; `nothing` otherwise.
template <typename R, typename F> R with_editor(R nothing, F edit) {
  // The handle lives until the function returns, so the cell stays taken while `edit` runs.
  auto cell = math_cell().take();
  if (!*cell) {
    return nothing;
  }
  return edit(**cell);
}
// Overload for edits without an answer: with no editor open the call is dropped silently.
template <typename F> void with_editor(F edit) {
  auto cell = math_cell().take();
  if (*cell) {
    edit(**cell);
  }
}

// Runs `use` with the font set, the settings and the editor when the font
// set and the editor both exist (fonts taken first, as everywhere).
template <typename F> void with_fonts_and_editor(F use) {
  auto fonts = globals().fonts.take();
  auto settings = formula_settings_cell().take();
  auto cell = math_cell().take();
  // The settings need no such test: their cell holds a plain value, while the other two hold
  // something that may be absent.
  if (!*fonts || !*cell) {
    return;
  }
  use(**cell, **fonts, *settings);
}

int32_t flag(bool v) {
  return v ? 1 : 0;
}

} // namespace
} // namespace editor_wasm

using editor_wasm::flag;
using editor_wasm::with_editor;
using math::edit::MathEditor;

// Replaces whatever editor is in the cell, so a formula still being edited is discarded. Blank
// text gets a fresh editor without going through the LaTeX parser.
NR_EXPORT(nr_math_begin) void nr_math_begin(uint32_t text, uint32_t text_len) {
  const std::string latex = editor_wasm::text_arg(text, text_len);
  auto cell = editor_wasm::math_cell().take();
  *cell = editor_wasm::only_white_space(latex) ? MathEditor{} : MathEditor::from_latex(latex);
}

// Leaves the cell empty. From then on the exports give their fallback (the empty result, "{}" or
// 0) until nr_math_begin runs again; a second call changes nothing.
NR_EXPORT(nr_math_end) void nr_math_end() {
  editor_wasm::math_cell().take()->reset();
}

NR_EXPORT(nr_math_latex) uint64_t nr_math_latex() {
  return with_editor(editor_wasm::kEmptyResult,
                     [](MathEditor& e) { return editor_wasm::text_result(e.to_latex()); });
}

// The empty result covers two cases, no editor and no selection; selected_latex is asked only when
// a selection exists.
NR_EXPORT(nr_math_selected_latex) uint64_t nr_math_selected_latex() {
  return with_editor(editor_wasm::kEmptyResult, [](MathEditor& e) {
    return e.has_selection() ? editor_wasm::text_result(e.selected_latex())
                             : editor_wasm::kEmptyResult;
  });
}

NR_EXPORT(nr_math_render) uint64_t nr_math_render() {
  // Stays "{}" when the fonts or the editor are absent, so the page gets parseable JSON even then.
  std::string json = "{}";
  editor_wasm::with_fonts_and_editor([&](MathEditor& e, const snapshot::fontset::FontSet& fonts,
                                         const snapshot::FormulaSettings& settings) {
    json = editor_wasm::math_view_json(e, fonts, settings);
  });
  return editor_wasm::text_result(json);
}

NR_EXPORT(nr_math_char) void nr_math_char(int32_t code_point) {
  // Tested before the cast: -1 would otherwise become 0xFFFFFFFF as a char32_t and enter the
  // formula.
  if (!editor_wasm::is_scalar_value(code_point)) {
    return;
  }
  with_editor([&](MathEditor& e) { e.insert_char(static_cast<char32_t>(code_point)); });
}

NR_EXPORT(nr_math_insert) void nr_math_insert(int32_t code) {
  with_editor([&](MathEditor& e) {
    // The numbers are a contract with the page, so existing codes must keep their meaning. An
    // unknown code leaves the formula as it is.
    switch (code) {
    case 0:
      e.insert_frac();
      break;
    case 1:
      e.insert_sqrt();
      break;
    case 2:
      e.insert_script(true);
      break;
    case 3:
      e.insert_script(false);
      break;
    case 4:
      e.insert_root();
      break;
    default:
      break;
    }
  });
}

NR_EXPORT(nr_math_fenced) void nr_math_fenced(int32_t left, int32_t right) {
  // A bad value does not cancel the insertion as it does in nr_math_char: it turns into '.',
  // LaTeX's sign for an absent delimiter. With left 40 and right -1 the pair is '(' and '.'.
  const auto delimiter = [](int32_t v) {
    return editor_wasm::is_scalar_value(v) ? static_cast<char32_t>(v) : U'.';
  };
  with_editor([&](MathEditor& e) { e.insert_fenced(delimiter(left), delimiter(right)); });
}

NR_EXPORT(nr_math_matrix) void nr_math_matrix(int32_t rows, int32_t columns, int32_t style) {
  // Clamped while still signed, since -1 cast to uint32_t first would be 4294967295 and come out
  // as 8. A request for 0 by 20 becomes 1 by 8.
  const auto r = static_cast<uint32_t>(base::clamp<int32_t>(rows, 1, 8));
  const auto c = static_cast<uint32_t>(base::clamp<int32_t>(columns, 1, 8));
  const auto s = static_cast<uint8_t>(base::clamp<int32_t>(style, 0, 5));
  with_editor([&](MathEditor& e) { e.insert_matrix(r, c, s); });
}

// An answer of 0 can mean no editor, an unknown code or an operation that reported false; the page
// cannot tell them apart.
NR_EXPORT(nr_math_matrix_op) int32_t nr_math_matrix_op(int32_t code) {
  return with_editor(0, [&](MathEditor& e) {
    switch (code) {
    case 0:
      return flag(e.matrix_add_row());
    case 1:
      return flag(e.matrix_del_row());
    case 2:
      return flag(e.matrix_add_col());
    case 3:
      return flag(e.matrix_del_col());
    default:
      return 0;
    }
  });
}

// Takes the operator as its code point, for example 8721 (U+2211) for the summation sign, under
// the same check as nr_math_char.
NR_EXPORT(nr_math_bigop) void nr_math_bigop(int32_t code_point) {
  if (!editor_wasm::is_scalar_value(code_point)) {
    return;
  }
  with_editor([&](MathEditor& e) { e.insert_bigop(static_cast<char32_t>(code_point)); });
}

NR_EXPORT(nr_math_accent) void nr_math_accent(int32_t kind) {
  // The clamp comes before the narrowing to 8 bits: 256 becomes 5, where a bare cast would wrap it
  // to 0.
  const auto k = static_cast<uint8_t>(base::clamp<int32_t>(kind, 0, 5));
  with_editor([&](MathEditor& e) { e.insert_accent(k); });
}

NR_EXPORT(nr_math_func) void nr_math_func(uint32_t name, uint32_t name_len) {
  const std::string text = editor_wasm::text_arg(name, name_len);
  with_editor([&](MathEditor& e) { e.insert_func(text); });
}

// Adds to the open editor, where nr_math_begin would replace it. Blank text has no special path
// here and is handed on like any other.
NR_EXPORT(nr_math_insert_latex) void nr_math_insert_latex(uint32_t latex, uint32_t latex_len) {
  const std::string text = editor_wasm::text_arg(latex, latex_len);
  with_editor([&](MathEditor& e) { e.insert_latex(text); });
}

NR_EXPORT(nr_math_backspace) void nr_math_backspace() {
  with_editor([](MathEditor& e) { e.backspace(); });
}

NR_EXPORT(nr_math_delete) void nr_math_delete() {
  with_editor([](MathEditor& e) { e.delete_fwd(); });
}

NR_EXPORT(nr_math_delete_selection) void nr_math_delete_selection() {
  with_editor([](MathEditor& e) { e.delete_selection(); });
}

// Only the sign counts: negative goes left, while 0 and positive values go right. nr_math_select
// follows the same rule.
NR_EXPORT(nr_math_nav) void nr_math_nav(int32_t direction) {
  with_editor([&](MathEditor& e) { direction < 0 ? e.move_left() : e.move_right(); });
}

NR_EXPORT(nr_math_select) void nr_math_select(int32_t direction) {
  with_editor([&](MathEditor& e) { direction < 0 ? e.select_left() : e.select_right(); });
}

NR_EXPORT(nr_math_select_all) void nr_math_select_all() {
  with_editor([](MathEditor& e) { e.select_all(); });
}

// Needs the fonts, unlike nr_math_nav, because the lines above and below are known only from the
// typeset formula. Here 0 counts as down.
NR_EXPORT(nr_math_vnav) void nr_math_vnav(int32_t direction) {
  editor_wasm::with_fonts_and_editor([&](MathEditor& e, const snapshot::fontset::FontSet& fonts,
                                         const snapshot::FormulaSettings& settings) {
    editor_wasm::math_view_vnav(e, fonts, settings, direction >= 0);
  });
}

// The view is built again from the present settings, so the point must come from a picture
// rendered with those same settings. Whether a caret stop was found is not reported.
NR_EXPORT(nr_math_click) void nr_math_click(float x, float y) {
  editor_wasm::with_fonts_and_editor([&](MathEditor& e, const snapshot::fontset::FontSet& fonts,
                                         const snapshot::FormulaSettings& settings) {
    editor_wasm::math_view_hit(e, fonts, settings, x, y);
  });
}

NR_EXPORT(nr_math_extend) void nr_math_extend(float x, float y) {
  editor_wasm::with_fonts_and_editor([&](MathEditor& e, const snapshot::fontset::FontSet& fonts,
                                         const snapshot::FormulaSettings& settings) {
    editor_wasm::math_view_extend(e, fonts, settings, x, y);
  });
}

NR_EXPORT(nr_math_has_selection) int32_t nr_math_has_selection() {
  return with_editor(0, [](MathEditor& e) { return flag(e.has_selection()); });
}

NR_EXPORT(nr_math_bold_selection) int32_t nr_math_bold_selection() {
  return with_editor(0, [](MathEditor& e) { return flag(e.toggle_selection_bold()); });
}

NR_EXPORT(nr_math_italic_selection) int32_t nr_math_italic_selection() {
  return with_editor(0, [](MathEditor& e) { return flag(e.toggle_selection_italic()); });
}

// Family numbers outside 0 to 8 go to the nearest end: 12 becomes 8 and -1 becomes 0.
NR_EXPORT(nr_math_font_selection) int32_t nr_math_font_selection(int32_t family) {
  const auto f = static_cast<uint8_t>(base::clamp<int32_t>(family, 0, 8));
  return with_editor(0, [&](MathEditor& e) { return flag(e.set_selection_font(f)); });
}

// Gives 0 without an editor as well as when undo() reports false.
NR_EXPORT(nr_math_undo) int32_t nr_math_undo() {
  return with_editor(0, [](MathEditor& e) { return flag(e.undo()); });
}

NR_EXPORT(nr_math_redo) int32_t nr_math_redo() {
  return with_editor(0, [](MathEditor& e) { return flag(e.redo()); });
}

// The settings live in their own cell, so this works with no editor open and the value outlasts
// nr_math_end. An empty name is stored as given.
NR_EXPORT(nr_set_formula_font) void nr_set_formula_font(uint32_t family, uint32_t family_len) {
  std::string text = editor_wasm::text_arg(family, family_len);
  editor_wasm::formula_settings_cell().take()->family = std::move(text);
}

NR_EXPORT(nr_set_formula_size) void nr_set_formula_size(float points) {
  // A NaN size would reach every later image's pixel size: it leaves the
  // setting as it was, like the other measure arguments of the module.
  if (std::isnan(points)) {
    return;
  }
  // Sizes are held to 4 to 200 points: 2 is stored as 4 and 500 as 200.
  editor_wasm::formula_settings_cell().take()->size = base::clamp(points, 4.0f, 200.0f);
}

// Keeps just the low byte and checks no range: 256 is stored as 0 and -1 as 255.
NR_EXPORT(nr_set_formula_italic) void nr_set_formula_italic(int32_t mode) {
  editor_wasm::formula_settings_cell().take()->italic =
      static_cast<uint8_t>(static_cast<uint32_t>(mode) & 0xFFu);
}

NR_EXPORT(nr_set_formula_bold) void nr_set_formula_bold(int32_t bold) {
  editor_wasm::formula_settings_cell().take()->bold = bold != 0 ? 1 : 0;
}
