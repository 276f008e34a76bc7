// The editor's building blocks (edits without an undo step) for editor-core's
// own helpers outside the class, and for tests that check one block alone.
// Nothing outside editor-core includes this.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor-core/editor.h"

namespace editor_core::internal {

// Forwards to the Editor members of the same names and adds no snapshot, change mark or caret
// repair. The caller brackets the edits itself, as convert_lists_scoped does: undo group and
// snapshot before the first one, mark_changed and set_caret after the last.
struct Blocks {
  static void insert_general(Editor& ed, std::string_view text) { ed.insert_general(text, false); }
  static void insert_raw(Editor& ed, std::string_view text) { ed.insert_raw(text); }
  // Takes its position from the caller, where insert_general and insert_raw are given text alone.
  static void insert_plain(Editor& ed, Offset at, std::string_view text) {
    ed.insert_plain(at, text);
  }
  static void insert_newlines(Editor& ed, Offset at, Offset n) { ed.insert_newlines(at, n); }
  static void delete_range_internal(Editor& ed, Offset a, Offset b) {
    ed.delete_range_internal(a, b);
  }
  static void splice_text(Editor& ed, Offset start, Offset end, std::string_view text) {
    ed.splice_text(start, end, text);
  }
  static void insert_table_internal_opts(Editor& ed, std::size_t rows, std::size_t cols,
                                         bool with_runs) {
    ed.insert_table_internal_opts(rows, cols, with_runs);
  }
  // `chars` must be the text that `paras` was measured on, because the offsets of the one are used
  // in the other. The editor is const here, so asking changes nothing.
  static std::optional<text_list::ListFormat>
  resolve_list_format(const Editor& ed, const std::vector<ParaSpan>& paras, std::size_t index,
                      std::u32string_view chars) {
    return ed.resolve_list_format(paras, index, chars);
  }
  // The first number of the result is the lowest paragraph index of the list, which
  // attribute_lists_to_typed uses to skip items already renumbered.
  static std::optional<std::pair<std::size_t, std::size_t>> renumber_text_list(Editor& ed,
                                                                               std::size_t index) {
    return ed.renumber_text_list(index);
  }
  static void insert_paras_at_caret(Editor& ed, const std::vector<Editor::PastePara>& paras,
                                    bool apply_first_style, std::vector<Offset>& touched) {
    ed.insert_paras_at_caret(paras, apply_first_style, touched);
  }
  static std::string runs_html(const Editor& ed, Range range) { return ed.runs_html(range); }
};

} // namespace editor_core::internal
