// Typing, deletion, paragraphs, page breaks, undo and redo (each one editor
// call, then the relayout), and the caret and selection commands, which
// move only the selection and keep the layout as it is.
#include "app/commands/native_editing.h"
#include "app/commands/native_internal.h"

namespace norvak_app {

using native_internal::edit;
using native_internal::move;

// The callback holds `text` by reference, so the view must stay valid for the whole call.
StateAnswer doc_insert(AppState& state, uint64_t id, std::string_view text) {
  return edit(state, id, [&](OpenDoc& d) { d.editor.insert(text); });
}
StateAnswer doc_backspace(AppState& state, uint64_t id) {
  return edit(state, id, [](OpenDoc& d) { d.editor.backspace(); });
}
StateAnswer doc_delete(AppState& state, uint64_t id) {
  return edit(state, id, [](OpenDoc& d) { d.editor.delete_forward(); });
}
StateAnswer doc_delete_word_back(AppState& state, uint64_t id) {
  return edit(state, id, [](OpenDoc& d) { d.editor.delete_word_back(); });
}
StateAnswer doc_delete_word_forward(AppState& state, uint64_t id) {
  return edit(state, id, [](OpenDoc& d) { d.editor.delete_word_forward(); });
}
StateAnswer doc_enter(AppState& state, uint64_t id) {
  return edit(state, id, [](OpenDoc& d) { d.editor.press_enter(); });
}
StateAnswer doc_insert_page_break(AppState& state, uint64_t id) {
  return edit(state, id, [](OpenDoc& d) { d.editor.insert_page_break(); });
}
StateAnswer doc_undo(AppState& state, uint64_t id) {
  return edit(state, id, [](OpenDoc& d) { d.editor.undo_step(); });
}
StateAnswer doc_redo(AppState& state, uint64_t id) {
  return edit(state, id, [](OpenDoc& d) { d.editor.redo_step(); });
}

// Goes through `move`, not `edit`: the text is unchanged, so the page layout and the caret index
// built on it still hold.
StateAnswer doc_caret_set(AppState& state, uint64_t id, uint64_t off) {
  return move(state, id, [&](OpenDoc& d) { d.editor.set_caret(off); });
}
StateAnswer doc_select(AppState& state, uint64_t id, uint64_t anchor, uint64_t head) {
  return move(state, id, [&](OpenDoc& d) { d.editor.set_selection(anchor, head); });
}
// The point is first turned into a text offset by the caret index. With `select` that offset goes
// to extend_to and the selection grows or shrinks to it; otherwise set_caret drops the selection
// there.
StateAnswer doc_caret_point(AppState& state, uint64_t id, uint64_t page, float x_pt, float y_pt,
                            bool select) {
  return move(state, id, [&](OpenDoc& d) {
    const uint64_t at = d.caret_index.hit_test(page, x_pt, y_pt);
    if (select) {
      d.editor.extend_to(at);
    } else {
      d.editor.set_caret(at);
    }
  });
}
StateAnswer doc_select_word(AppState& state, uint64_t id, uint64_t page, float x_pt, float y_pt,
                            bool whole_line) {
  return move(state, id, [&](OpenDoc& d) {
    // The hit test runs inside the callback, so the offset comes from the same open document that
    // the selection is then set on.
    const uint64_t at = d.caret_index.hit_test(page, x_pt, y_pt);
    if (whole_line) {
      d.editor.select_line_at(at);
    } else {
      d.editor.select_word_at(at);
    }
  });
}

// Left, right, the word moves and the document ends go to the editor, which takes `select` itself.
// Up, down, Home and End depend on how the lines are laid out, so the caret index finds their
// target and `place` applies it. An unknown `dir` matches no branch and leaves the selection
// alone, though `move` still gives its answer.
StateAnswer doc_move(AppState& state, uint64_t id, std::string_view dir, bool select) {
  return move(state, id, [&](OpenDoc& d) {
    editor_core::Editor& ed = d.editor;
    const auto place = [&](uint64_t target) {
      if (select) {
        ed.extend_to(target);
      } else {
        ed.set_caret(target);
      }
    };
    // The vertical moves, Home and End start from the head; the column of a
    // vertical move is the head's caret x each time, never remembered.
    const uint64_t head = ed.head();
    if (dir == "left") {
      ed.move_left(select);
    } else if (dir == "right") {
      ed.move_right(select);
    } else if (dir == "up") {
      // The caret index may have no rectangle for the head; the target is then the head itself.
      // With `select` that keeps the selection; without it a selection from 3 to 8 with its head
      // at 8 collapses to a caret at 8.
      const auto rect = d.caret_index.caret(head);
      place(rect ? d.caret_index.vertical_move(head, false, rect->x) : head);
    } else if (dir == "down") {
      place(caret_down(d));
    } else if (dir == "home") {
      // The line is the head's, not the anchor's, which matters when a selection spans several
      // lines.
      place(d.caret_index.line_start(head));
    } else if (dir == "end") {
      place(d.caret_index.line_end(head));
    } else if (dir == "wordleft") {
      ed.move_word_left(select);
    } else if (dir == "wordright") {
      ed.move_word_right(select);
    } else if (dir == "docstart") {
      ed.move_doc_start(select);
    } else if (dir == "docend") {
      ed.move_doc_end(select);
    }
  });
}

} // namespace norvak_app
