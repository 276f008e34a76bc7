// The formula dialog's view between the renderer and the page: the renderer
// draws the editor's layout, the formula editor finds its caret and
// selection in it, and this file writes both out and maps pointer positions
// back through the view's margin.
#include "editor-wasm/math_view.h"

#include <span>

#include "base/base64.h"
#include "base/number_text.h"

namespace editor_wasm {
namespace {

// One decimal, as the front end reads the view's geometry.
void put_num(std::string& out, float v) {
  out += base::fixed_digits(v, 1);
}

} // namespace

std::string math_view_json(const math::edit::MathEditor& editor,
                           const snapshot::fontset::FontSet& fonts,
                           const snapshot::FormulaSettings& settings) {
  const snapshot::MathEditView v = snapshot::math_edit_view(editor, fonts, settings);
  const float ox = v.origin_x;
  const float oy = v.origin_y;
  std::string out = "{\"png\":\"";
  out += base::base64_encode(std::span<const uint8_t>(snapshot::math_edit_png(v)));
  out += "\",\"w\":" + std::to_string(v.width) + ",\"h\":" + std::to_string(v.height);
  out += ",\"caret\":";
  if (auto stop = editor.find_caret(v.layout)) {
    out += "{\"x\":";
    put_num(out, stop->x + ox);
    out += ",\"top\":";
    put_num(out, stop->top + oy);
    out += ",\"bot\":";
    put_num(out, stop->bottom + oy);
    out += "}";
  } else {
    out += "null";
  }
  out += ",\"sel\":";
  if (auto sel = editor.selection_rect(v.layout)) {
    const auto [x0, x1, top, bottom] = *sel;
    out += "{\"x0\":";
    put_num(out, x0 + ox);
    out += ",\"x1\":";
    put_num(out, x1 + ox);
    out += ",\"top\":";
    put_num(out, top + oy);
    out += ",\"bot\":";
    put_num(out, bottom + oy);
    out += "}";
  } else {
    out += "null";
  }
  out += "}";
  return out;
}

bool math_view_hit(math::edit::MathEditor& editor, const snapshot::fontset::FontSet& fonts,
                   const snapshot::FormulaSettings& settings, float x, float y) {
  const snapshot::MathEditView v = snapshot::math_edit_view(editor, fonts, settings);
  return editor.set_cursor_to_point(v.ctx, snapshot::kEditViewSize, x - v.origin_x, y - v.origin_y);
}

void math_view_extend(math::edit::MathEditor& editor, const snapshot::fontset::FontSet& fonts,
                      const snapshot::FormulaSettings& settings, float x, float y) {
  const snapshot::MathEditView v = snapshot::math_edit_view(editor, fonts, settings);
  editor.extend_to_point(v.ctx, snapshot::kEditViewSize, x - v.origin_x, y - v.origin_y);
}

void math_view_vnav(math::edit::MathEditor& editor, const snapshot::fontset::FontSet& fonts,
                    const snapshot::FormulaSettings& settings, bool down) {
  const math::TypesetContext ctx =
      snapshot::math_fonts(fonts, settings, snapshot::build_alt_families(fonts));
  if (down) {
    editor.move_down(ctx, snapshot::kEditViewSize);
  } else {
    editor.move_up(ctx, snapshot::kEditViewSize);
  }
}

} // namespace editor_wasm
