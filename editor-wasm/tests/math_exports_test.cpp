// The formula dialog's exports called in process, in both targets: nothing
// without an editor or without fonts, the editor view as a PNG that decodes
// with its placeholder and ink, LaTeX that survives the round trip, the
// argument clamps of the palette exports, pointer and vertical moves, and the
// formula settings with their bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/base64.h"
#include "editor-wasm/exports.h"
#include "editor-wasm/formula_text.h"
#include "editor-wasm/state.h"
#include "editor-wasm/tests/sample_doc.h"
#include "math/parser.h"
#include "snapshot/image_stb.h"
#include "snapshot/math_render.h"

namespace {

using editor_wasm::kEmptyResult;

// Drives the formula editor through the exports, with text passed in and out through engine
// memory. A text result is one 64-bit number, address in the high half and length in the low half;
// reading it copies the bytes and frees the block, so each result can be taken only once. The
// tests share one engine: the first needs it without fonts, and the fixture then builds the fonts
// for the others. Within a test, math_begin starts a formula, edits act on it at the caret, and
// the LaTeX or the rendered view shows the effect.
std::string take_text(uint64_t packed) {
  const auto address = static_cast<uint32_t>(packed >> 32);
  const auto length = static_cast<uint32_t>(packed);
  const auto span = editor_wasm::memory_span(address, length);
  std::string out(span.begin(), span.end());
  nr_free(address, static_cast<int32_t>(length));
  return out;
}

// Calls an export that takes one text argument with the argument in engine memory.
template <typename F> void with_text(std::string_view text, F call) {
  const auto n = static_cast<uint32_t>(text.size());
  const uint32_t p = nr_alloc(static_cast<int32_t>(n));
  if (n > 0) {
    std::memcpy(editor_wasm::memory_span(p, n).data(), text.data(), n);
  }
  // The block is freed as soon as the call returns, so the export may use the text only during the
  // call.
  call(p, n);
  nr_free(p, static_cast<int32_t>(n));
}

void math_begin(std::string_view latex) {
  with_text(latex, nr_math_begin);
}
std::string latex() {
  return take_text(nr_math_latex());
}

// Only hands the faces over; nr_build_fonts must follow before anything can be rendered with them.
void add_sample_fonts() {
  for (const auto& face : engine_test::kFaces) {
    const auto file = engine_test::read_file(face.path);
    const auto fn = static_cast<uint32_t>(std::strlen(face.family));
    const uint32_t fp = nr_alloc(static_cast<int32_t>(fn));
    std::memcpy(editor_wasm::memory_span(fp, fn).data(), face.family, fn);
    const auto bn = static_cast<uint32_t>(file.size());
    const uint32_t bp = nr_alloc(static_cast<int32_t>(bn));
    if (bn > 0) {
      std::memcpy(editor_wasm::memory_span(bp, bn).data(), file.data(), bn);
    }
    nr_add_font(fp, fn, face.bold, face.italic, bp, bn);
    nr_free(fp, static_cast<int32_t>(fn));
    nr_free(bp, static_cast<int32_t>(bn));
  }
}

// The value text of a key in the flat view JSON ("null", a number, an object).
std::string json_field(const std::string& json, std::string_view key) {
  const std::string k = "\"" + std::string(key) + "\":";
  const auto at = json.find(k);
  if (at == std::string::npos) {
    // A missing key gives an empty string, which differs from the text null of a key that is
    // present.
    return {};
  }
  std::size_t end = at + k.size();
  if (json[end] == '{') {
    // An object ends at the first closing brace, so this works only for objects without nested
    // ones.
    end = json.find('}', end) + 1;
  } else if (json[end] == '"') {
    // A string ends at the next quote, with no regard to escapes, and is returned with both its
    // quotes. Base64 text contains neither quotes nor backslashes.
    end = json.find('"', end + 1) + 1;
  } else {
    while (end < json.size() && json[end] != ',' && json[end] != '}') {
      ++end;
    }
  }
  return json.substr(at + k.size(), end - at - k.size());
}

// The size stated in the JSON is kept apart from the decoded image, so that a test can compare the
// two.
struct View {
  std::string json;
  snapshot::DecodedImage image;
  int64_t w = 0;
  int64_t h = 0;
};

View render() {
  View v;
  v.json = take_text(nr_math_render());
  std::string png = json_field(v.json, "png");
  // An EXPECT does not stop the function, and an ASSERT cannot be used where a value is returned;
  // hence the separate check and early return, which leave w and h at 0.
  EXPECT_GE(png.size(), 2u) << v.json;
  if (png.size() < 2) {
    return v;
  }
  // Cuts off the two quotes that json_field leaves around the string.
  const auto bytes = base::base64_decode_strict(std::string_view(png).substr(1, png.size() - 2));
  EXPECT_TRUE(bytes.has_value());
  if (bytes) {
    auto decoded = snapshot::internal::stb_decode_rgba(*bytes);
    EXPECT_TRUE(decoded.has_value()) << "the view's PNG does not decode";
    if (decoded) {
      v.image = std::move(*decoded);
    }
  }
  v.w = std::stoll(json_field(v.json, "w"));
  v.h = std::stoll(json_field(v.json, "h"));
  return v;
}

int count_pixels(const snapshot::DecodedImage& img, uint8_t lo, uint8_t hi) {
  int n = 0;
  for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
    // Looks at the red byte alone, which is enough for grey and black; both bounds are included,
    // so lo equal to hi counts one exact shade.
    n += img.rgba[i] >= lo && img.rgba[i] <= hi;
  }
  return n;
}

// Runs first: no font set has been built yet.
TEST(MathBefore, NothingWithoutEditorOrFonts) {
  nr_init();
  nr_math_end();
  EXPECT_EQ(nr_math_latex(), kEmptyResult);
  EXPECT_EQ(nr_math_selected_latex(), kEmptyResult);
  EXPECT_EQ(take_text(nr_math_render()), "{}");
  EXPECT_EQ(nr_math_matrix_op(0), 0);
  EXPECT_EQ(nr_math_has_selection(), 0);
  EXPECT_EQ(nr_math_bold_selection(), 0);
  EXPECT_EQ(nr_math_italic_selection(), 0);
  EXPECT_EQ(nr_math_font_selection(1), 0);
  EXPECT_EQ(nr_math_undo(), 0);
  EXPECT_EQ(nr_math_redo(), 0);
  // Edits without an editor are ignored, and do not create one.
  nr_math_char('x');
  nr_math_insert(0);
  nr_math_matrix(2, 2, 0);
  nr_math_select_all();
  nr_math_backspace();
  EXPECT_EQ(nr_math_latex(), kEmptyResult);

  // The editor works without fonts; only the view and the pointer need them.
  math_begin("a+b");
  EXPECT_EQ(latex(), "a+b");
  EXPECT_EQ(take_text(nr_math_render()), "{}");
  // None of the three pointer and vertical moves may shift the caret here: the c typed afterwards
  // must still land at the end, as a+bc.
  nr_math_click(1.0f, 1.0f);
  nr_math_extend(500.0f, 10.0f);
  nr_math_vnav(1);
  EXPECT_EQ(nr_math_has_selection(), 0);
  nr_math_char('c');
  EXPECT_EQ(latex(), "a+bc");
  nr_math_end();
  EXPECT_EQ(nr_math_latex(), kEmptyResult);
}

class MathExportsTest : public ::testing::Test {
protected:
  // Runs once, before the first test of this fixture. MathBefore has to come earlier, because the
  // fonts built here stay in the engine.
  static void SetUpTestSuite() {
    add_sample_fonts();
    ASSERT_EQ(nr_build_fonts(), 1);
  }
  void TearDown() override { nr_math_end(); }
};

TEST_F(MathExportsTest, EmptyEditorViewHasPlaceholderAndCaret) {
  // A formula of blanks and a tab must count as empty and show the placeholder.
  math_begin("  \t ");
  const View v = render();
  EXPECT_EQ(v.json.rfind("{\"png\":\"", 0), 0u) << v.json;
  EXPECT_EQ(static_cast<int64_t>(v.image.width), v.w);
  EXPECT_EQ(static_cast<int64_t>(v.image.height), v.h);
  EXPECT_GE(v.w, 4);
  EXPECT_GE(v.h, 4);
  // The dotted placeholder: grey 150 over white at 90 % gives 161.
  EXPECT_GT(count_pixels(v.image, 161, 161), 10);
  EXPECT_EQ(json_field(v.json, "sel"), "null");
  const std::string caret = json_field(v.json, "caret");
  EXPECT_EQ(caret.rfind("{\"x\":", 0), 0u) << caret;
  EXPECT_NE(caret.find("\"top\":"), std::string::npos);
  EXPECT_NE(caret.find("\"bot\":"), std::string::npos);
  EXPECT_EQ(v.json.find(' '), std::string::npos);
}

TEST_F(MathExportsTest, FormulaViewHasInkAndSelection) {
  math_begin("\\frac{a}{b}+\\sqrt{x}");
  const View plain = render();
  EXPECT_GT(count_pixels(plain.image, 0, 100), 20) << "no ink in the view";
  EXPECT_GT(plain.w, 48);
  nr_math_select_all();
  const View selected = render();
  const std::string sel = json_field(selected.json, "sel");
  EXPECT_EQ(sel.rfind("{\"x0\":", 0), 0u) << selected.json;
  for (const char* key : {"\"x1\":", "\"top\":", "\"bot\":"}) {
    EXPECT_NE(sel.find(key), std::string::npos) << key;
  }
}

TEST_F(MathExportsTest, LatexRoundTrips) {
  const char* cases[] = {
      "x^{2}+y_{i}",       "\\frac{a+b}{c}",   "\\sqrt[3]{x}",
      "\\left(a\\right)",  "\\sum_{i=1}^{n}i", "\\alpha\\beta",
      "\\hat{x}+\\vec{v}", "\\sin x",          "\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}",
      "\\mathbf{x}",
  };
  for (const char* source : cases) {
    math_begin(source);
    const std::string written = latex();
    // Compares the parsed trees and not the text, since the same formula may be written in another
    // spelling.
    EXPECT_EQ(math::parse(written), math::parse(source)) << source << " -> " << written;
    // The written form must be stable: read in again, it has to come out letter for letter the
    // same.
    math_begin(written);
    EXPECT_EQ(latex(), written) << source;
  }
}

TEST_F(MathExportsTest, PaletteArgumentsAreKeptInRange) {
  // Each edit starts from a new empty formula, so two results are equal exactly when the two edits
  // had the same effect on the LaTeX.
  const auto latex_after = [](auto edit) {
    math_begin("");
    edit();
    return latex();
  };
  // Matrix sizes within 1 to 8, style within 0 to 5.
  EXPECT_EQ(latex_after([] { nr_math_matrix(0, 20, 9); }),
            latex_after([] { nr_math_matrix(1, 8, 5); }));
  // A fence delimiter that is no scalar value means no delimiter.
  const std::string fence = latex_after([] { nr_math_fenced(40, 0xD800); });
  EXPECT_EQ(fence, latex_after([] { nr_math_fenced(40, '.'); }));
  EXPECT_NE(fence.find("\\left("), std::string::npos) << fence;
  EXPECT_NE(fence.find("\\right."), std::string::npos) << fence;
  // Numbers outside the range go to the nearest end: -3 acts as 0 and 77 as 5.
  EXPECT_EQ(latex_after([] { nr_math_accent(-3); }), latex_after([] { nr_math_accent(0); }));
  EXPECT_EQ(latex_after([] { nr_math_accent(77); }), latex_after([] { nr_math_accent(5); }));
  // Unknown structure codes, invalid code points: nothing.
  EXPECT_EQ(latex_after([] { nr_math_insert(7); }), "");
  // One value below zero, the first and last surrogate, and the first number past the Unicode
  // range, which ends at 0x10FFFF.
  for (const int32_t bad : {-1, 0xD800, 0xDFFF, 0x110000}) {
    EXPECT_EQ(latex_after([&] { nr_math_char(bad); }), "") << bad;
    EXPECT_EQ(latex_after([&] { nr_math_bigop(bad); }), "") << bad;
  }
  // A code point above 0xFFFF must come through whole, as four bytes of UTF-8.
  EXPECT_EQ(latex_after([] { nr_math_char(0x1D465); }), "\U0001D465");
  math_begin("");
  EXPECT_EQ(nr_math_matrix_op(5), 0);
  EXPECT_EQ(nr_math_matrix_op(0), 0); // no matrix at the caret
}

TEST_F(MathExportsTest, StructuresAndEditing) {
  struct Case {
    int32_t code;
    const char* expect; // after typing "a" into the first slot
  };
  const Case cases[] = {{0, "\\frac"}, {1, "\\sqrt"}, {2, "^"}, {3, "_"}, {4, "\\sqrt["}};
  for (const Case& c : cases) {
    math_begin("");
    nr_math_insert(c.code);
    // The insertion leaves the caret in the first slot, so the letter goes inside the structure
    // and not after it.
    nr_math_char('a');
    EXPECT_NE(latex().find(c.expect), std::string::npos) << c.code << ": " << latex();
  }
  math_begin("");
  nr_math_matrix(2, 2, 1);
  EXPECT_EQ(nr_math_matrix_op(0), 1);
  EXPECT_EQ(nr_math_matrix_op(2), 1);
  const std::string grown = latex();
  EXPECT_EQ(nr_math_matrix_op(3), 1);
  EXPECT_EQ(nr_math_matrix_op(1), 1);
  EXPECT_NE(latex(), grown);

  math_begin("ab");
  // The caret starts after b; one step left puts it between the letters, so backspace takes the a.
  nr_math_nav(-1);
  nr_math_backspace();
  EXPECT_EQ(latex(), "b");
  nr_math_nav(1);
  nr_math_char('c');
  EXPECT_EQ(latex(), "bc");
  // From the end of bc the two moves bring the caret before b, so the forward delete takes b and
  // leaves c.
  nr_math_nav(-5);
  nr_math_nav(-1);
  nr_math_delete();
  EXPECT_EQ(latex(), "c");
  // The caret still stands before c, so the inserted LaTeX must come first.
  with_text("\\alpha", nr_math_insert_latex);
  EXPECT_EQ(math::parse(latex()), math::parse("\\alpha c")) << latex();
  with_text("sin", nr_math_func);
  EXPECT_NE(latex().find("\\sin"), std::string::npos) << latex();
}

TEST_F(MathExportsTest, SelectionStylingAndHistory) {
  math_begin("xy");
  EXPECT_EQ(nr_math_bold_selection(), 0);
  // Extends from the caret at the end one place to the left, which selects y alone.
  nr_math_select(-1);
  EXPECT_EQ(nr_math_has_selection(), 1);
  EXPECT_EQ(take_text(nr_math_selected_latex()), "y");
  nr_math_select_all();
  EXPECT_EQ(take_text(nr_math_selected_latex()), "xy");
  EXPECT_EQ(nr_math_bold_selection(), 1);
  // The exact bold spelling is left open: it must differ from xy, and redo must bring back this
  // same text.
  const std::string bold = latex();
  EXPECT_NE(bold, "xy");
  EXPECT_EQ(nr_math_undo(), 1);
  EXPECT_EQ(latex(), "xy");
  EXPECT_EQ(nr_math_redo(), 1);
  EXPECT_EQ(latex(), bold);
  // The one undone step has been redone, so nothing is left to redo.
  EXPECT_EQ(nr_math_redo(), 0);

  // Family numbers beyond 8 are kept at 8.
  const auto font_latex = [](int32_t family) {
    // Starts a new formula on each call, so that one font change does not build on the one before.
    math_begin("z");
    nr_math_select_all();
    EXPECT_EQ(nr_math_font_selection(family), 1);
    return latex();
  };
  EXPECT_EQ(font_latex(99), font_latex(8));
  EXPECT_NE(font_latex(2), "z");
  // Works on the z that the last font_latex call left selected: the selection must outlive a font
  // change and then an italic change, or the deletion below would not empty the formula.
  EXPECT_EQ(nr_math_italic_selection(), 1);
  nr_math_delete_selection();
  EXPECT_EQ(latex(), "");
  EXPECT_EQ(nr_math_has_selection(), 0);
}

TEST_F(MathExportsTest, PointerAndVerticalMoves) {
  math_begin("abc");
  const View v = render();
  // A click at the left edge puts the caret before the first letter.
  nr_math_click(0.0f, static_cast<float>(v.h) / 2);
  nr_math_char('z');
  EXPECT_EQ(latex(), "zabc");
  // The selection runs from the caret, now just after z, to a point 40 pixels beyond the right
  // edge, which must count as the end of the formula; z itself stays outside.
  nr_math_extend(static_cast<float>(v.w) + 40.0f, static_cast<float>(v.h) / 2);
  EXPECT_EQ(nr_math_has_selection(), 1);
  EXPECT_EQ(take_text(nr_math_selected_latex()), "abc");

  math_begin("");
  nr_math_insert(0);
  nr_math_char('a');
  // Moves from the numerator to the denominator, so b lands below the bar; the move back up later
  // puts the caret after a, which gives ac.
  nr_math_vnav(1);
  nr_math_char('b');
  EXPECT_EQ(math::parse(latex()), math::parse("\\frac{a}{b}")) << latex();
  nr_math_vnav(-1);
  nr_math_char('c');
  EXPECT_EQ(math::parse(latex()), math::parse("\\frac{ac}{b}")) << latex();
}

TEST_F(MathExportsTest, SettingsAreKeptInRange) {
  // Returns a copy, so what take() gave is held only until the end of this expression and not
  // across the next setter call.
  const auto settings = [] { return *editor_wasm::formula_settings_cell().take(); };
  struct SizeCase {
    float in;
    float stored;
  };
  for (const SizeCase c : {SizeCase{2.0f, 4.0f}, {500.0f, 200.0f}, {18.5f, 18.5f}}) {
    nr_set_formula_size(c.in);
    EXPECT_EQ(settings().size, c.stored) << c.in;
  }
  // Not a number must leave the setting alone: 18.5 is what the last case of the loop above
  // stored, so the order matters.
  nr_set_formula_size(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(settings().size, 18.5f);
  struct ByteCase {
    int32_t in;
    uint8_t stored;
  };
  // Only the low byte is kept: -1 becomes 255, and 0x101 becomes 1.
  for (const ByteCase c : {ByteCase{-1, 255}, {0, 0}, {1, 1}, {0x101, 1}, {7, 7}}) {
    nr_set_formula_italic(c.in);
    EXPECT_EQ(settings().italic, c.stored) << c.in;
  }
  // Unlike italic, bold is reduced to 0 or 1, so 7 and -1 both store 1.
  for (const ByteCase c : {ByteCase{7, 1}, {-1, 1}, {0, 0}}) {
    nr_set_formula_bold(c.in);
    EXPECT_EQ(settings().bold, c.stored) << c.in;
  }
  with_text("Times New Roman", nr_set_formula_font);
  EXPECT_EQ(settings().family, "Times New Roman");
  // The byte 0xFF never occurs in UTF-8; it must be stored as the replacement character U+FFFD,
  // the three bytes EF BF BD.
  with_text("Bozuk\xff", nr_set_formula_font);
  EXPECT_EQ(settings().family, "Bozuk\xEF\xBF\xBD");

  // The size setting scales formula images (4 pixels per point); the view
  // stays at its own 48 pixels per em.
  with_text("", nr_set_formula_font);
  nr_set_formula_italic(-1);
  math_begin("x+1");
  const View view12 = [] {
    nr_set_formula_size(12.0f);
    return render();
  }();
  nr_set_formula_size(24.0f);
  const View view24 = render();
  EXPECT_EQ(view12.w, view24.w);
  auto fonts = editor_wasm::globals().fonts.take();
  // The small image gets a changed copy of the settings, while the stored size stays 24 for the
  // large one.
  const auto small = snapshot::formula_png("x+1", **fonts, [&] {
    auto s = settings();
    s.size = 12.0f;
    return s;
  }());
  const auto large = snapshot::formula_png("x+1", **fonts, settings());
  ASSERT_TRUE(small && large);
  // At 4 pixels per point the em is 48 pixels for size 12 and 96 for size 24, so the widths differ
  // by a factor of about 2; the tolerance leaves room for whole-pixel sizes.
  EXPECT_NEAR(static_cast<double>(large->width) / small->width, 2.0, 0.1);
  // The setting outlives the formula, so the size is put back to 12 and not left at 24 for later
  // tests.
  nr_set_formula_size(12.0f);
}

} // namespace
