// Formula pictures: the typesetting context made from the font set and the
// formula settings, the PNG of a formula that the document stores beside its
// LaTeX (4 pixels per point), and the picture of the structured editor's view.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "font/font.h"
#include "math/edit.h"
#include "math/typeset.h"
#include "snapshot/fontset.h"

namespace snapshot {

// The module-wide formula settings, with their initial values.
struct FormulaSettings {
  std::string family;   // empty means "Cambria"
  float size = 12.0f;   // points; images are drawn at 4 pixels per point
  uint8_t italic = 255; // 0 all upright, 1 all italic, anything else automatic
  uint8_t bold = 0;     // 1 bold, else 0
};

// Pixels per point of every formula image.
inline constexpr float kFormulaPxPerPt = 4.0f;
// The editor view's font size and its margin on every side, pixels.
inline constexpr float kEditViewSize = 48.0f;
inline constexpr float kEditViewMargin = 7.68f;

// The context of one layout. The faces are the set's own: the set must
// outlive the context. `alt_families` is build_alt_families of the set.
math::TypesetContext math_fonts(const fontset::FontSet& fonts, const FormulaSettings& settings,
                                const std::array<const font::Font*, 16>& alt_families);

struct FormulaImage {
  std::vector<uint8_t> png;
  uint32_t width = 0; // pixels
  uint32_t height = 0;
  float descent = 0; // pixels from the bottom edge up to the baseline
};

struct FormulaImageBase64 {
  std::string base64; // standard base64 of the PNG
  float width = 0;    // points (pixels / 4)
  float height = 0;
  float descent = 0;
};

// Nothing when the formula draws nothing (no glyph, no rule) or the PNG
// cannot be encoded.
std::optional<FormulaImage> formula_png(std::string_view latex, const fontset::FontSet& fonts,
                                        const FormulaSettings& settings);
std::optional<FormulaImageBase64> formula_png_base64(std::string_view latex,
                                                     const fontset::FontSet& fonts,
                                                     const FormulaSettings& settings);

// Stretches outline points (font units) vertically by `scale`, leaving the top
// `keep_top` units of the outline unscaled (moved up only), so that the hook
// of a tall radical sign keeps its drawn thickness.
void stretch_outline_y(std::span<font::OutlinePoint> points, float scale, float keep_top);

// The formula editor's view: the editor's layout at kEditViewSize inside an
// image with kEditViewMargin on every side. Layout geometry plus the origin
// gives image pixels; the caret and pointer stay the formula editor's own.
struct MathEditView {
  math::TypesetContext ctx;
  math::MathLayout layout;
  float origin_x = 0; // image pixels of the layout's origin on its baseline
  float origin_y = 0;
  uint32_t width = 0; // image pixels
  uint32_t height = 0;
};
MathEditView math_edit_view(const math::edit::MathEditor& editor, const fontset::FontSet& fonts,
                            const FormulaSettings& settings);
// The view's picture with a dotted box on each placeholder; empty when the
// PNG cannot be encoded.
std::vector<uint8_t> math_edit_png(const MathEditView& view);

} // namespace snapshot
