// Formulas built at random from the editor's own operations (seeded, so a
// failure repeats): their LaTeX must read back as the same tree, and the
// text must be stable under a further read and write.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "math/edit.h"
#include "math/parser.h"
#include "math/tests/tree_util.h"

namespace math::edit {
namespace {

using math::testing::dump;
using math::testing::normalize;

// Characters typed, syntax characters of the reader among them.
constexpr char32_t kChars[] = {U'a',  U'x', U'Z',  U'1',  U'+', U'=', U'}', U'{', U'^', U'_',
                               U'\\', U' ', U'&',  U'#',  U'%', U'$', U'~', U'(', U')', U'[',
                               U']',  U'|', U'\'', U'\t', U'α', U'ş', U'∑', U'.', U',', U';'};
// Both sides of a fence are drawn independently, so pairs need not match, and characters such as
// 'x', '^' and '&' test what becomes of a delimiter that is also ordinary input or syntax.
constexpr char32_t kDelims[] = {U'(',  U')', U'{', U'}',   0x27E8, 0x27E9, U'.',
                                U'\\', U'x', U'|', 0x2016, U'^',   U'&',   U']'};
// Besides real function names this has an unknown one and words the reader treats as commands. If
// "frac" were written as a plain \frac, it would read back as an empty fraction instead of a
// function.
constexpr const char* kFuncs[] = {"sin", "lim", "foo", "text", "mathbf", "end", "right", "frac"};
// Some of these are deliberately incomplete: a lone "}" ends a formula for the reader, and "\\("
// is no known command.
constexpr const char* kPastes[] = {"\\frac{a}{b}",
                                   "x^2_i",
                                   "\\text{a b}",
                                   "\\sqrt[n]{x}",
                                   "\\mathbf{\\nrfont{2}{y}}",
                                   "\\quad",
                                   "\\,",
                                   "\\enspace",
                                   "\\left\\langle a\\right.",
                                   "\\(",
                                   "\\begin{pmatrix}1&2\\\\3\\end{pmatrix}",
                                   "\\textit{q}",
                                   "\\sum_{i}",
                                   "}",
                                   "\\hat{\\alpha}"};

// Applies random operations to an editor. Every choice comes from the one generator, so adding,
// removing or reordering a draw changes the formulas that all the seeds produce.
class Driver {
public:
  explicit Driver(uint32_t seed) : rng_(seed) {}

  // Gives a value from 0 to n - 1; n must not be zero.
  uint32_t pick(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

  template <typename T, std::size_t N> const T& choose(const T (&table)[N]) {
    return table[pick(N)];
  }

  // One operation of the editor, chosen at random; returns its name.
  const char* step(MathEditor& e) {
    const TypesetContext ctx = context();
    // Repeated labels act as weights: typing a character has 6 of the 30 values, a fifth of the
    // steps. The default branch gets only 29.
    switch (pick(30)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
      e.insert_char(choose(kChars));
      return "insert_char";
    case 6:
      e.insert_frac();
      return "insert_frac";
    case 7:
      e.insert_sqrt();
      return "insert_sqrt";
    case 8:
      e.insert_root();
      return "insert_root";
    case 9:
    case 10:
      e.insert_script(pick(2) == 0);
      return "insert_script";
    case 11:
      e.insert_fenced(choose(kDelims), choose(kDelims));
      return "insert_fenced";
    case 12:
      // One to three rows and columns. Style runs from 0 to 6, one past the highest style in the
      // parser tests' matrix cases.
      e.insert_matrix(1 + pick(3), 1 + pick(3), static_cast<uint8_t>(pick(7)));
      return "insert_matrix";
    case 13:
      e.insert_func(choose(kFuncs));
      return "insert_func";
    case 14:
      e.insert_accent(static_cast<uint8_t>(pick(7)));
      return "insert_accent";
    case 15:
      // One time in four the operator is the letter x; otherwise it is U+2211 to U+2213, of which
      // only the first is a summation sign.
      e.insert_bigop(pick(4) == 0 ? U'x' : 0x2211 + pick(3));
      return "insert_bigop";
    case 16:
      e.insert_latex(choose(kPastes));
      return "insert_latex";
    case 17:
    case 18:
      e.move_left();
      return "move_left";
    case 19:
    case 20:
      e.move_right();
      return "move_right";
    case 21:
      pick(2) ? e.select_left() : e.select_right();
      return "select";
    case 22:
      e.select_all();
      return "select_all";
    case 23:
      pick(2) ? e.backspace() : e.delete_fwd();
      return "delete";
    case 24:
      switch (pick(3)) {
      case 0:
        e.toggle_selection_bold();
        break;
      case 1:
        e.toggle_selection_italic();
        break;
      default:
        // Picks 255 a quarter of the time and otherwise 0 to 3, which covers both ends of the
        // byte. The parser tests show \nrfont ignoring 0 and accepting 255.
        e.set_selection_font(static_cast<uint8_t>(pick(4) == 0 ? 255 : pick(4)));
        break;
      }
      return "style";
    case 25:
      switch (pick(4)) {
      // Runs wherever the caret happens to be, so these calls must also cope with a caret outside
      // any matrix.
      case 0:
        e.matrix_add_row();
        break;
      case 1:
        e.matrix_del_row();
        break;
      case 2:
        e.matrix_add_col();
        break;
      default:
        e.matrix_del_col();
        break;
      }
      return "matrix_edit";
    case 26:
      e.undo();
      return "undo";
    case 27:
      e.redo();
      return "redo";
    case 28:
      pick(2) ? e.move_up(ctx, 40) : e.move_down(ctx, 40);
      return "vertical";
    default:
      // The point has x from 0 to 199 and y from -40 to 39, so it can fall outside the formula.
      e.set_cursor_to_point(ctx, 40, static_cast<float>(pick(200)),
                            static_cast<float>(pick(80)) - 40);
      return "point";
    }
  }

private:
  // Sets only the fallback constants and loads no font file, so the vertical moves and point hits
  // need no installed font.
  static TypesetContext context() {
    TypesetContext ctx;
    ctx.constants = fallback_constants();
    return ctx;
  }
  std::mt19937 rng_;
};

// Compares trees after the first read, not text, as the first write may be spelled differently
// from the second. Only from the second write on must the text match exactly.
void check_round_trip(const AtomList& tree, const std::string& where) {
  const std::string latex = list_to_latex(tree);
  const AtomList back = parse(latex);
  ASSERT_EQ(dump(normalize(back)), dump(normalize(tree))) << where << "\nlatex: " << latex;
  // After one read the text is a fixed point of write and read.
  const std::string again = list_to_latex(back);
  const AtomList back2 = parse(again);
  ASSERT_EQ(dump(normalize(back2)), dump(normalize(back)))
      << where << "\nlatex: " << latex << "\nagain: " << again;
  ASSERT_EQ(list_to_latex(back2), again) << where;
}

TEST(RoundTripTest, RandomEditorFormulasReadBack) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    Driver d(seed);
    MathEditor e;
    std::string ops;
    for (int i = 0; i < 120; ++i) {
      ops += d.step(e);
      ops += ' ';
      // The caret path must lead to an existing list before the next line dereferences it. An
      // index equal to the list's size is valid: the caret is then after the last atom.
      ASSERT_NE(slot_ref(e.root, e.caret_path), nullptr) << "seed " << seed << ": " << ops;
      ASSERT_LE(e.caret_index, slot_ref(e.root, e.caret_path)->size()) << "seed " << seed;
      // Checks after steps 10, 20 and so on to 120, which makes 12 round trips per seed.
      if (i % 10 == 9) {
        check_round_trip(e.root, "seed " + std::to_string(seed) + ": " + ops);
        // A failed ASSERT in check_round_trip() leaves only that function, so the test has to stop
        // itself here.
        if (::testing::Test::HasFatalFailure())
          return;
      }
    }
    // Reopening the formula in a new editor gives the same LaTeX.
    const std::string latex = e.to_latex();
    // Compares with the rewritten text rather than with latex itself, since one read and write may
    // change the spelling.
    EXPECT_EQ(MathEditor::from_latex(latex).to_latex(), list_to_latex(parse(latex)));
  }
}

// Starts from text, unclosed input included. The tree of the first read is the reference, so
// damaged input need not come back as it was typed.
TEST(RoundTripTest, ParsedFormulasReadBack) {
  const char* inputs[] = {
      "\\frac{a}{b}^2_{x}",
      "\\sqrt[\\sin x]{y}",
      "\\left\\{ \\frac12 \\right\\rangle z",
      "\\text{a\\}b}^2",
      "\\textbf{x}_1",
      "\\mathbf{\\textit{\\{}}",
      "\\(\\)",
      "x^\\text{y}",
      "\\sqrt[\\mathbf]{a}",
      "\\begin{vmatrix}a&\\\\&b\\\\\\end{vmatrix}",
      "a^{}b_{}",
      "\\nrfont{9}{\\mathrm{x^2 y}}",
      "\\sqrt[ a\\, b ]{}",
      "\\left( a",
      "\\sqrt[x^2]{y}",
      "{_\\",
      "\\4u={_\\",
      "\\left\\\t x \\right\\\n",
  };
  for (const char* in : inputs) {
    check_round_trip(parse(in), in);
  }
}

} // namespace
} // namespace math::edit
