// Exports of pictures in the text: images (fitted to the room beside the
// caret), Code 39 barcodes, QR Codes and their previews, image size, border
// and wrapping, and the formula lookups by offset.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "editor-wasm/edit_exports.h"
#include "editor-wasm/edit_support.h"
#include "editor-wasm/exports.h"
#include "editor-wasm/formula_text.h"
#include "layout/code39.h"
#include "layout/qr.h"
#include "snapshot/barcode.h"

namespace editor_wasm {
namespace {

// Module sizes (pixels) of the inserted QR Code picture and of its preview.
constexpr uint32_t kQrInsertModulePx = 8;
// Changes the preview's pixels only; the inserted picture's size on the page comes from `side`, in
// points.
constexpr uint32_t kQrPreviewModulePx = 6;
// Side of an inserted QR Code, points.
constexpr float kQrMinSide = 11.0f;
constexpr float kQrMaxSide = 300.0f;
// Room below which an image is not fitted to the space beside the caret.
constexpr float kMinRoom = 40.0f;

// The width an inserted image may take, read from the layout before the
// edit; infinite leaves the fitting to the page's content width.
float available_width(EngineState& s) {
  // Answer for "no limit from here", used when the caret has no place in the layout or too little
  // room is left on its line.
  constexpr float kUnlimited = std::numeric_limits<float>::infinity();
  const auto caret = s.caret_index().caret(s.editor.head());
  if (!caret) {
    return kUnlimited;
  }
  const float x = caret->x;
  // The probe lies half a point right of the caret and one point above its lower end, so a caret
  // standing exactly on a cell edge is still looked up inside the cell.
  const auto cell =
      s.caret_index().cell_bounds_at(caret->page, x + 0.5f, caret->top + caret->height - 1.0f);
  if (cell) {
    // Two points stay free at the right edge. In a cell from x 100 to 300, a caret at 110 leaves
    // 188. At 270 only 28 would remain, below kMinRoom, so the whole cell less 4 counts: 196. The
    // floor of 8 matters for cells narrower than 12 points.
    const float limit = cell->x1 - x - 2.0f;
    return limit < kMinRoom ? base::fmax(cell->x1 - cell->x0 - 4.0f, 8.0f) : limit;
  }
  // Outside a table the right margin is the limit: page width 595, margin 70 and caret at 200
  // leave 323. Under 40 the line is given up as a measure.
  const float limit = s.layout.page_width - s.layout.margin_right - x - 2.0f;
  return limit < kMinRoom ? kUnlimited : limit;
}

} // namespace
} // namespace editor_wasm

using editor_wasm::edit;
using editor_wasm::edit_value;
using editor_wasm::EngineState;
using editor_wasm::query;
using editor_wasm::text_arg;
using editor_wasm::text_result;

NR_EXPORT(nr_insert_image)
void nr_insert_image(uint32_t data, uint32_t data_len, float width, float height) {
  const std::string d = text_arg(data, data_len);
  edit([&](EngineState& s) {
    // The room is computed as an argument, thus before the insertion moves the caret or changes
    // the layout.
    s.editor.insert_image_max(d, width, height, editor_wasm::available_width(s));
  });
}
// Does not test the text itself; the page can ask nr_barcode_ok first.
NR_EXPORT(nr_insert_barcode) void nr_insert_barcode(uint32_t text, uint32_t text_len) {
  const std::string t = text_arg(text, text_len);
  edit([&](EngineState& s) { s.editor.insert_barcode(t); });
}
NR_EXPORT(nr_insert_qr) void nr_insert_qr(uint32_t text, uint32_t text_len, float side) {
  const std::string t = text_arg(text, text_len);
  edit([&](EngineState& s) {
    const auto png = snapshot::qr_png_base64(t, editor_wasm::kQrInsertModulePx);
    // Text that gives no QR picture leaves the document untouched, with no message to the page.
    if (!png) {
      return;
    }
    // fmin/fmax rather than a clamp: a NaN side becomes a bound, never NaN.
    const float v = base::fmax(base::fmin(side, editor_wasm::kQrMaxSide), editor_wasm::kQrMinSide);
    // One value serves as width and height, which keeps the code square: a side of 500 becomes
    // 300, and 5 becomes 11.
    s.editor.insert_image_exact(*png, v, v);
  });
}
NR_EXPORT(nr_barcode_ok) int32_t nr_barcode_ok(uint32_t text, uint32_t text_len) {
  // The Code 39 table check upper-cases ASCII letters itself.
  return layout::code39::is_encodable(text_arg(text, text_len)) ? 1 : 0;
}
// Runs the whole encoding and keeps only whether it succeeded. Empty text is refused before the
// encoder is asked.
NR_EXPORT(nr_qr_ok) int32_t nr_qr_ok(uint32_t text, uint32_t text_len) {
  const std::string t = text_arg(text, text_len);
  return !t.empty() && layout::qr::encode(std::string_view(t)).has_value() ? 1 : 0;
}
NR_EXPORT(nr_barcode_preview) uint64_t nr_barcode_preview(uint32_t text, uint32_t text_len) {
  const std::string t = text_arg(text, text_len);
  // The barcode picture is drawn with the font set, so this preview needs loaded fonts but no
  // document; the QR preview needs neither.
  auto fonts = editor_wasm::globals().fonts.take();
  if (!*fonts) {
    return editor_wasm::kEmptyResult;
  }
  const auto picture = snapshot::barcode_png_base64(t, **fonts);
  return picture ? text_result(picture->base64) : editor_wasm::kEmptyResult;
}
NR_EXPORT(nr_qr_preview) uint64_t nr_qr_preview(uint32_t text, uint32_t text_len) {
  const auto png =
      snapshot::qr_png_base64(text_arg(text, text_len), editor_wasm::kQrPreviewModulePx);
  return png ? text_result(*png) : editor_wasm::kEmptyResult;
}
NR_EXPORT(nr_resize_image) void nr_resize_image(int32_t offset, float width, float height) {
  edit([&](EngineState& s) {
    s.editor.resize_image(editor_wasm::offset_arg(offset), width, height);
  });
}
NR_EXPORT(nr_image_border) void nr_image_border(int32_t offset) {
  edit([&](EngineState& s) { s.editor.toggle_image_border(editor_wasm::offset_arg(offset)); });
}
// Any nonzero image_left counts as 1.
NR_EXPORT(nr_wrap_image) void nr_wrap_image(int32_t offset, int32_t image_left) {
  // The editor's side code: 0 puts the text column first (image on the right).
  edit([&](EngineState& s) {
    s.editor.wrap_image_in_table(editor_wasm::offset_arg(offset), image_left != 0 ? 1 : 0);
  });
}
// Gives the empty result both without a document and when no formula stands at the offset.
NR_EXPORT(nr_formula_latex) uint64_t nr_formula_latex(int32_t offset) {
  return query(editor_wasm::kEmptyResult, [&](const EngineState& s) {
    const auto latex = s.editor.formula_latex_at(editor_wasm::offset_arg(offset));
    return latex ? text_result(*latex) : editor_wasm::kEmptyResult;
  });
}
// 12 is also the answer when there is no document or no formula at the offset, so it does not
// prove that a formula is there.
NR_EXPORT(nr_formula_size) float nr_formula_size(int32_t offset) {
  return query(12.0f, [&](const EngineState& s) {
    return s.editor.formula_size_at(editor_wasm::offset_arg(offset)).value_or(12.0f);
  });
}

// The result of insert_formula_latex is dropped: LaTeX that cannot be rendered changes nothing and
// the page is not told. The returned 0 only satisfies edit_value.
NR_EXPORT(nr_insert_formula) void nr_insert_formula(uint32_t latex, uint32_t latex_len) {
  const std::string l = text_arg(latex, latex_len);
  edit_value(0, [&](EngineState& s, snapshot::fontset::FontSet& fonts) {
    auto settings = editor_wasm::formula_settings_cell().take();
    editor_wasm::insert_formula_latex(s.editor, fonts, *settings, l);
    return 0;
  });
}
// The formula is redrawn with the current settings, not with those it had. To keep its size, the
// page has to read nr_formula_size and pass it to nr_set_formula_size beforehand.
NR_EXPORT(nr_set_formula) void nr_set_formula(int32_t offset, uint32_t latex, uint32_t latex_len) {
  const std::string l = text_arg(latex, latex_len);
  edit_value(0, [&](EngineState& s, snapshot::fontset::FontSet& fonts) {
    auto settings = editor_wasm::formula_settings_cell().take();
    editor_wasm::set_formula_latex(s.editor, fonts, *settings, editor_wasm::offset_arg(offset), l);
    return 0;
  });
}
NR_EXPORT(nr_convert_dollar_math) int32_t nr_convert_dollar_math(int32_t word_mode) {
  return edit_value(0, [&](EngineState& s, snapshot::fontset::FontSet& fonts) {
    auto settings = editor_wasm::formula_settings_cell().take();
    return editor_wasm::convert_dollar_math(s.editor, fonts, *settings, word_mode != 0);
  });
}

namespace editor_wasm {

// The same cell is written by the nr_set_formula_ exports and read by the dialog's view, so a
// changed setting shows in both the dialog and the document's next formula.
Cell<snapshot::FormulaSettings>& formula_settings_cell() {
  static Cell<snapshot::FormulaSettings> cell;
  return cell;
}

bool insert_formula_latex(editor_core::Editor& editor, const snapshot::fontset::FontSet& fonts,
                          const snapshot::FormulaSettings& settings, std::string_view latex) {
  // Rendering comes first and the editor is touched only once a picture exists, so false means an
  // unchanged document.
  const auto image = snapshot::formula_png_base64(latex, fonts, settings);
  if (!image) {
    return false;
  }
  // The source and size go in beside the picture.
  editor.insert_formula(image->base64, image->width, image->height, latex, settings.size,
                        image->descent);
  return true;
}

bool set_formula_latex(editor_core::Editor& editor, const snapshot::fontset::FontSet& fonts,
                       const snapshot::FormulaSettings& settings, editor_core::Offset offset,
                       std::string_view latex) {
  const auto image = snapshot::formula_png_base64(latex, fonts, settings);
  if (!image) {
    return false;
  }
  // False can also come from the editor here, after a successful rendering.
  return editor.set_formula(offset, image->base64, image->width, image->height, latex,
                            settings.size, image->descent);
}

// Works in two passes: all spans are rendered while the text is still unchanged, then the rendered
// ones are replaced.
int32_t convert_dollar_math(editor_core::Editor& editor, const snapshot::fontset::FontSet& fonts,
                            const snapshot::FormulaSettings& settings, bool word_mode) {
  struct Rendered {
    editor_core::DollarMathSpan span;
    snapshot::FormulaImageBase64 image;
  };
  std::vector<Rendered> rendered;
  for (auto& span : editor.dollar_math_spans()) {
    // A span that fails to render keeps its typed text and is left out of the count.
    if (auto image = snapshot::formula_png_base64(span.latex, fonts, settings)) {
      rendered.push_back({std::move(span), std::move(*image)});
    }
  }
  // Returns before the undo group is opened, so a run that replaces nothing adds no group.
  if (rendered.empty()) {
    return 0;
  }
  // Groups all replacements, so one undo takes back the whole conversion.
  editor.begin_undo_group();
  // Goes from the last span to the first, because a replacement changes the text length and shifts
  // what follows. With spans 5 to 12 and 20 to 30, doing the second first leaves 5 to 12 valid.
  // This relies on the spans arriving in ascending order.
  for (auto it = rendered.rbegin(); it != rendered.rend(); ++it) {
    // Backspace on a selection removes it and leaves the caret at the span's start, where the
    // formula is then inserted.
    editor.set_selection(it->span.start, it->span.end);
    editor.backspace();
    // A formula alone on its line gets a tab in front; in word mode the tab grid is applied first,
    // so that the tab meets it.
    if (it->span.own_line) {
      if (word_mode) {
        editor.apply_word_tab_grid();
      }
      editor.insert("\t");
    }
    editor.insert_formula(it->image.base64, it->image.width, it->image.height, it->span.latex,
                          settings.size, it->image.descent);
  }
  editor.end_undo_group();
  return static_cast<int32_t>(rendered.size());
}

} // namespace editor_wasm
