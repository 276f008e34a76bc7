// Formatting marks: middle dots for spaces, arrows for tabs and pilcrows at
// paragraph ends and on empty lines, added to a laid-out result as ordinary
// glyph runs without offsets, so painters draw them and caret handling skips
// them. Build the caret index before adding the marks.
#pragma once

#include "layout/options.h"
#include "layout/result.h"
#include "udf-model/document.h"

namespace layout {

// Colour of every mark.
inline constexpr uint32_t kMarkColor = 0x0F867A;
// The marks come from this family, regular face.
inline constexpr std::string_view kMarkFamily = "Times New Roman";

// Appends the mark runs of every page after the page's own runs; nothing that
// is already on a page moves. `doc` is the document `result` was laid out
// from, `resolver` the resolver of that layout. Cannot fail: a mark whose
// glyph the font lacks is left out.
void add_formatting_marks(LayoutResult& result, const udf_model::Document& doc,
                          FontResolver& resolver);

} // namespace layout
