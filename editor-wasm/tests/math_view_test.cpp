// The formula dialog's view as the page reads it: the JSON of the picture,
// caret and selection in image pixels, and pointer and vertical moves mapped
// back through the view's margin into the formula editor.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/base64.h"
#include "editor-wasm/math_view.h"
#include "math/edit.h"
#include "math/typeset.h"
#include "snapshot/math_render.h"
#include "snapshot/tests/formula_fonts.h"

namespace {

using snapshot::FormulaSettings;
using snapshot::fontset::FontSet;
using snapshot::testing::decode;
using snapshot::testing::Decoded;

class MathView : public snapshot::testing::FormulaFontsTest {};

std::string field(const std::string& json, const std::string& key) {
  const std::string k = "\"" + key + "\":";
  const auto at = json.find(k);
  if (at == std::string::npos) {
    return "?";
  }
  const auto from = at + k.size();
  std::size_t to = from;
  int depth = 0;
  while (to < json.size()) {
    const char c = json[to];
    if (c == '{') {
      ++depth;
    } else if (c == '}' && depth-- == 0) {
      break;
    } else if (c == ',' && depth == 0) {
      break;
    }
    ++to;
  }
  return json.substr(from, to - from);
}

TEST_F(MathView, EditorViewOfAnEmptyFormula) {
  const auto editor = math::edit::MathEditor::from_latex("");
  const std::string json = editor_wasm::math_view_json(editor, *set_, {});
  EXPECT_EQ(json.rfind("{\"png\":\"", 0), 0u) << json;
  EXPECT_EQ(field(json, "w"), "42");
  EXPECT_EQ(field(json, "h"), "52");
  EXPECT_EQ(field(json, "caret"), "{\"x\":12.5,\"top\":7.7,\"bot\":44.2}");
  EXPECT_EQ(field(json, "sel"), "null");
  const std::string tail =
      ",\"w\":42,\"h\":52,\"caret\":{\"x\":12.5,\"top\":7.7,\"bot\":44.2},\"sel\":null}";
  ASSERT_GT(json.size(), tail.size());
  EXPECT_EQ(json.substr(json.size() - tail.size()), tail);
  // The picture itself is the renderer's (its own test checks the pixels).
  const std::string b64 = field(json, "png");
  const auto bytes = base::base64_decode_strict(b64.substr(1, b64.size() - 2));
  ASSERT_TRUE(bytes);
  const Decoded d = decode(*bytes);
  EXPECT_EQ(d.w, 42u);
  EXPECT_EQ(d.h, 52u);
}

TEST_F(MathView, EditorViewSelectionAndPointer) {
  const FormulaSettings st;
  const auto ctx = snapshot::math_fonts(*set_, st, snapshot::build_alt_families(*set_));
  {
    auto editor = math::edit::MathEditor::from_latex("ab");
    editor.select_all();
    const math::MathLayout l = editor.layout(ctx, 48);
    char want[128];
    std::snprintf(want, sizeof want, "{\"x0\":%.1f,\"x1\":%.1f,", 7.68, l.width + 7.68);
    const std::string sel = field(editor_wasm::math_view_json(editor, *set_, st), "sel");
    EXPECT_EQ(sel.rfind(want, 0), 0u) << sel;
  }
  {
    // A click on the denominator's placeholder puts the caret there; Up
    // leads to the numerator.
    auto editor = math::edit::MathEditor::from_latex("\\frac{a}{}");
    const math::MathLayout l = editor.layout(ctx, 48);
    const math::SlotPath den{math::SlotStep{0, 0, math::SlotKind::Denominator}};
    const math::SlotPath num{math::SlotStep{0, 0, math::SlotKind::Numerator}};
    const math::Placeholder* ph = nullptr;
    for (const auto& p : l.placeholders) {
      ph = p.path == den ? &p : ph;
    }
    ASSERT_NE(ph, nullptr);
    const float x = ph->x + ph->w / 2 + 7.68f;
    const float y = ph->y + ph->h / 2 + l.ascent + 7.68f;
    EXPECT_TRUE(editor_wasm::math_view_hit(editor, *set_, st, x, y));
    EXPECT_EQ(editor.caret_path, den);
    editor_wasm::math_view_vnav(editor, *set_, st, false);
    EXPECT_EQ(editor.caret_path, num);
    editor_wasm::math_view_vnav(editor, *set_, st, true);
    EXPECT_EQ(editor.caret_path, den);
  }
  {
    // Dragging from the end of "abc" back to the point after "a" selects "bc".
    auto editor = math::edit::MathEditor::from_latex("abc");
    const math::MathLayout l = editor.layout(ctx, 48);
    float x1 = 0;
    for (const auto& c : l.carets) {
      x1 = c.path.empty() && c.index == 1 ? c.x : x1;
    }
    editor_wasm::math_view_extend(editor, *set_, st, x1 + 7.68f, 0);
    EXPECT_TRUE(editor.has_selection());
    EXPECT_EQ(editor.selected_latex(), "bc");
  }
}

} // namespace
