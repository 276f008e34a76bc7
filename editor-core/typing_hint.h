// The fast way of a typed character: while characters are typed one after
// another at a collapsed caret, each keystroke finds the caret's byte and the
// paragraph that takes it in what the keystroke before left behind, instead
// of walking the text and every paragraph from the start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "editor-core/editor.h"

namespace editor_core::typing_hint {

// Types one character (no line feed, no carriage return) at the caret when
// the hint allows it, with exactly the result of the general insertion;
// false, with nothing changed, when the general insertion must do it.
bool try_type(EditorState& st, std::string_view text);

// The hint no longer describes the document (after a snapshot or a restore).
inline void forget(EditorState& st) {
  st.typing_hint_.valid = false;
}

// For tests: what a hint the next keystroke would use gets wrong against a
// fresh computation from the document; nothing when it is right or unused.
std::optional<std::string> problem(const EditorState& st);

} // namespace editor_core::typing_hint
