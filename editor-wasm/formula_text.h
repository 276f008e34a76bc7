// Formulas written into the text: rendering LaTeX to a formula image with the
// module's formula settings and inserting, replacing or converting ($...$)
// formulas in the editor. The exports pass the settings cell's values.
#pragma once

#include <cstdint>
#include <string_view>

#include "editor-core/editor.h"
#include "editor-wasm/frame.h"
#include "snapshot/fontset.h"
#include "snapshot/math_render.h"

namespace editor_wasm {

// The module's formula settings (family, size, italic, bold), initial values
// at load, kept across documents; the formula setting exports write them.
Cell<snapshot::FormulaSettings>& formula_settings_cell();

// Inserts the rendered formula at the caret; false (nothing done) when the
// LaTeX renders nothing.
bool insert_formula_latex(editor_core::Editor& editor, const snapshot::fontset::FontSet& fonts,
                          const snapshot::FormulaSettings& settings, std::string_view latex);
// Replaces the formula at the offset; false when it renders nothing or no
// formula is there.
bool set_formula_latex(editor_core::Editor& editor, const snapshot::fontset::FontSet& fonts,
                       const snapshot::FormulaSettings& settings, editor_core::Offset offset,
                       std::string_view latex);
// Turns every $...$ span that renders into a formula image (one undo group,
// last span first); a span on a line of its own gets a tab before it (in
// Word mode after the word tab grid). Returns the number inserted.
int32_t convert_dollar_math(editor_core::Editor& editor, const snapshot::fontset::FontSet& fonts,
                            const snapshot::FormulaSettings& settings, bool word_mode);

} // namespace editor_wasm
