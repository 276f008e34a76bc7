// Finding the paragraph at an offset through the document index instead of
// every paragraph's span, and keeping the index and the change log up to date
// after the edits that know what they changed (doc_index.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "editor-core/editor.h"

namespace editor_core::locate {

// The index of the document as it is now, built when the kept one is not;
// null when the document is not tidy. Only for a state between edits: an
// edit under way has changed the document before it is stamped.
const DocIndex* tidy_index(const EditorState& st);

// The kept index when it describes the document now and it is tidy; null
// otherwise (nothing is built).
DocIndex* current_index(EditorState& st);

// Editor::region_owner(offset) and the last span of any region starting at
// or before the offset, by the index when the document is tidy, else by the
// walk over every span; between edits only.
std::optional<ParaSpan> owner_between_edits(const Editor& ed, Offset offset);
std::optional<ParaSpan> any_owner_between_edits(const Editor& ed, Offset offset);
// Editor::region_caret_bounds, likewise.
std::optional<Range> region_bounds_between_edits(const Editor& ed);
// What run_style_covering::walk finds for the offset, likewise.
std::optional<udf_model::CharStyle> style_covering_between_edits(const Editor& ed, Offset offset);

// Exactly Editor::region_owner(offset) for `region`, by the index.
std::optional<ParaSpan> region_owner(const EditorState& st, const DocIndex& index, Offset offset,
                                     Region region);
// The paragraph of any region whose span holds the offset (in a tidy
// document the last span of any region starting at or before it).
std::optional<ParaSpan> any_owner(const EditorState& st, const DocIndex& index, Offset offset);
// The byte where the character at `offset` starts (the text's size at and
// past its end).
std::size_t byte_of(const EditorState& st, const DocIndex& index, Offset offset);
// The character at `offset`; 0 past the end.
char32_t char_at(const EditorState& st, const DocIndex& index, Offset offset);
// The body's caret bounds, as Editor::body_caret_bounds gives them.
std::optional<Range> body_caret_bounds(const DocIndex& index);

// After an edit that moved the text from entry `first` on by `chars`
// characters and `bytes` bytes, those entries move along.
void shift_from(DocIndex& index, std::size_t first, int64_t chars, int64_t bytes);
// An entry put in or taken out at `at` (never a header's or a footer's).
void insert_entry(DocIndex& index, std::size_t at, const TopEntry& entry);
void erase_entry(DocIndex& index, std::size_t at);
// Once such an edit has called mark_changed: the index describes the new
// state, and the change is logged (its before and after filled in here).
void record(EditorState& st, DocChange change);

// What the tracked edits changed since state `version`, as one change; none
// when an edit in between did not record what it changed.
std::optional<DocChange> changes_since(const EditorState& st, uint64_t version);

// For tests: how a kept index that claims to be current differs from one
// built afresh; nothing when it agrees or is not current.
std::optional<std::string> problem(const EditorState& st);

} // namespace editor_core::locate
