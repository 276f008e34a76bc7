// Paste fragments: the records the front end and the editor's own copy hand
// to a paste, the list attributes a pasted paragraph takes, and the cutting
// of pasted text at line feeds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor-core/editor.h"
#include "editor-core/typing.h"
#include "udf-model/document.h"

namespace editor_core {

using PastePara = Editor::PastePara;
using PasteTable = Editor::PasteTable;
using PasteBlock = Editor::PasteBlock;

// split_keep_newlines and TextPiece (typing.h) cut pasted text at line feeds.

// Writes a paragraph's list flags, "NumberType" and "ListLevel" for a
// fragment's list code and level.
void apply_paste_list(udf_model::Paragraph& para, std::string_view code, uint8_t level);

// Inserts one segment at the caret, no snapshot: its text with its style and
// attributes, or, for a media segment, its picture, barcode or formula.
void insert_segment(Editor& editor, const RunSeg& segment);

// Stops a tab grid adds stay at or before this position (points).
inline constexpr float kTabGridLimit = 540.0f;
// Steps below this are refused (points).
inline constexpr float kTabGridMinStep = 6.0f;
// The word-processor grid: every half inch.
inline constexpr float kWordTabStep = 36.0f;

} // namespace editor_core
