// Enter, Backspace and Delete done as a typed character is: at a collapsed
// caret in a body paragraph or a table cell's paragraph of a tidy document
// (doc_index.h), only the caret's paragraph (and its neighbour for a join)
// is changed, the text is spliced at the byte the document index gives, the
// later elements' offsets move in one pass, and the index and the change
// log move along. Each returns false, having changed nothing, where the
// general operation must decide; where one acts, document, caret and
// history are exactly what the general operation gives.
#pragma once

#include "editor-core/editor.h"

namespace editor_core::key_edits {

// Editor::press_enter (which calls it first).
bool try_enter(Editor& ed);
// Editor::backspace and Editor::delete_forward.
bool try_backspace(Editor& ed);
bool try_delete(Editor& ed);
// True when Editor::continue_text_list would find no typed list marker in
// the paragraph before the caret's and so change nothing.
bool no_list_to_continue(const Editor& ed);

// After typing_hint::try_type put `bytes` bytes at byte `at_byte` for the
// character offset `at`, in the state `before`, and mark_changed: the index
// and the change log follow.
void typed(EditorState& st, uint64_t before, bool indexed, Offset at, std::size_t at_byte,
           std::size_t bytes);

} // namespace editor_core::key_edits
