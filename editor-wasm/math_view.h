// The formula dialog's view as the page reads it: the picture with the caret
// and selection geometry as JSON, and the pointer and vertical moves mapped
// from image pixels back into the formula editor.
#pragma once

#include <string>

#include "math/edit.h"
#include "snapshot/fontset.h"
#include "snapshot/math_render.h"

namespace editor_wasm {

// {"png":"…","w":W,"h":H,"caret":{…}|null,"sel":{…}|null}, all geometry in
// image pixels with one decimal.
std::string math_view_json(const math::edit::MathEditor& editor,
                           const snapshot::fontset::FontSet& fonts,
                           const snapshot::FormulaSettings& settings);
// Places the caret at the point (image pixels); false when the layout has
// no caret stops.
bool math_view_hit(math::edit::MathEditor& editor, const snapshot::fontset::FontSet& fonts,
                   const snapshot::FormulaSettings& settings, float x, float y);
// Extends the selection towards the point (image pixels).
void math_view_extend(math::edit::MathEditor& editor, const snapshot::fontset::FontSet& fonts,
                      const snapshot::FormulaSettings& settings, float x, float y);
// Moves the caret one line down (or up).
void math_view_vnav(math::edit::MathEditor& editor, const snapshot::fontset::FontSet& fonts,
                    const snapshot::FormulaSettings& settings, bool down);

} // namespace editor_wasm
