// Tests reach an editor's record directly to set up states that no operation
// reaches (a caret placed without clamping, a typing run, an outside edit of
// the document between steps). Only tests include this.
#pragma once

#include "editor-core/editor.h"

namespace editor_testing {

inline editor_core::EditorState& raw(editor_core::Editor& editor) {
  return editor_core::internal::state(editor);
}

// A selection or caret set as is: no clamping into the region, and the
// pending style, typing run and further ranges are kept.
inline void place(editor_core::Editor& editor, editor_core::Offset anchor,
                  editor_core::Offset head) {
  raw(editor).anchor_ = anchor;
  raw(editor).head_ = head;
}
inline void place_caret(editor_core::Editor& editor, editor_core::Offset at) {
  place(editor, at, at);
}

} // namespace editor_testing
