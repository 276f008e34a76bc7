// The LaTeX writer: the notation it writes for each atom, and that what it
// writes reads back as the same tree, including characters that are syntax
// to the reader (a typed '}', '^', backslash or space).
#include <gtest/gtest.h>

#include <string_view>

#include "math/latex.h"
#include "math/parser.h"
#include "math/tests/tree_util.h"

namespace math {
namespace {

using edit::list_to_latex;
using testing::dump;
using testing::normalize;

// Builds atom trees by hand, writes them as LaTeX, compares the exact text and parses it again to
// see whether the same tree comes back. The small builders supply the trees, and check_cases runs
// both comparisons for each table entry. Trees are normalized before they are compared, because
// some differences, such as an empty script against none, do not show in the text. The last test
// goes the other way: it starts from text, some of it malformed, and requires that a second round
// of reading and writing changes nothing.
Atom sym(char32_t c) {
  return make_atom(Symbol{c});
}

// In these cases 1 is on, 0 is off and 2 means that no command set it: (2, 0) gives \text or
// \mathrm and (1, 2) gives \mathbf.
Atom styled(Atom a, uint8_t bold, uint8_t italic, uint8_t family = 0) {
  a.bold = bold;
  a.italic = italic;
  a.family = family;
  return a;
}

// An empty list still sets the script, which is how a case gets a script that is present but has
// nothing in it.
Atom with_sup(Atom a, AtomList sup) {
  a.sup = std::move(sup);
  return a;
}

// Each character becomes a symbol atom, even a brace, caret or backslash, so a test can hold
// symbols that the reader would otherwise take as syntax.
AtomList text(std::u32string_view s) {
  AtomList l;
  for (char32_t c : s)
    l.push_back(sym(c));
  return l;
}

struct Case {
  const char* name;
  AtomList tree;
  const char* latex;
};

// Writes each tree, compares the text, and reads it back.
void check_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const std::string latex = list_to_latex(c.tree);
    EXPECT_EQ(latex, c.latex) << c.name;
    // Compared as dumps so that a failure prints both trees. Without normalize, x with an empty
    // superscript would fail, since it is written "x" and reads back with no script.
    EXPECT_EQ(dump(normalize(parse(latex))), dump(normalize(c.tree))) << c.name << ": " << latex;
  }
}

TEST(LatexTest, PlainNotation) {
  Matrix m;
  m.style = kMatrixParens;
  // The second row is shorter on purpose: it must be written without a trailing '&', which would
  // read back as an extra cell.
  m.rows = {{text(U"a"), text(U"b")}, {text(U"c")}};
  Atom bigop = make_atom(BigOp{0x2211});
  // Both limits are present but empty, so neither is written. The space in "\sum " ends the
  // command name, so that a following letter cannot join it.
  bigop.sup = AtomList{};
  bigop.sub = AtomList{};
  Atom limits = make_atom(BigOp{0x2211});
  limits.sup = text(U"n");
  limits.sub = text(U"i=1");
  check_cases({
      {"symbols", text(U"x+1"), "x+1"},
      {"greek as characters", text(U"α≤β"), "α≤β"},
      {"frac", {make_atom(Frac{text(U"x+1"), {}})}, "\\frac{x+1}{}"},
      {"sqrt and root",
       {make_atom(Sqrt{text(U"x")}), make_atom(Root{text(U"3"), text(U"y")})},
       "\\sqrt{x}\\sqrt[3]{y}"},
      {"fence", {make_atom(Fenced{text(U"a"), U'(', U')'})}, "\\left( a \\right)"},
      {"fence delimiters",
       {make_atom(Fenced{text(U"a"), U'{', 0x27E9})},
       "\\left\\{ a \\right\\rangle"},
      {"no delimiter", {make_atom(Fenced{text(U"a"), kNoDelim, 0x2016})}, "\\left. a \\right\\|"},
      {"func", {make_atom(Func{U"sin"}), sym(U'x')}, "\\sin x"},
      {"bigop with empty limits", {bigop}, "\\sum "},
      {"bigop with limits", {limits}, "\\sum ^{n}_{i=1}"},
      {"accent", {make_atom(Accent{kAccentVec, text(U"v")})}, "\\vec{v}"},
      {"matrix", {make_atom(m)}, "\\begin{pmatrix}a & b \\\\ c\\end{pmatrix}"},
      {"spaces",
       {make_atom(Space{2}), make_atom(Space{1}), make_atom(Space{1.0f / 3}),
        make_atom(Space{5.0f / 18}), make_atom(Space{2.0f / 9}), make_atom(Space{-1.0f / 6}),
        make_atom(Space{1.0f / 6})},
       "\\qquad\\quad\\ \\;\\:\\!\\,"},
      {"escaped specials", text(U"#$%&_"), "\\#\\$\\%\\&\\_"},
      {"scripts", {with_sup(sym(U'x'), text(U"2"))}, "x^{2}"},
      {"empty script left out", {with_sup(sym(U'x'), {})}, "x"},
      {"group", {make_atom(Group{text(U"ab")})}, "{ab}"},
  });
}

TEST(LatexTest, StyleRuns) {
  // The space has the same style as its neighbours, so all three atoms fit in one \text, where a
  // space is kept.
  AtomList upright = {styled(sym(U'a'), 2, 0), styled(sym(U' '), 2, 0), styled(sym(U'b'), 2, 0)};
  // Inside a text command the escapes differ from math: the backslash is \textbackslash{}, whose
  // empty braces end the name before the next character.
  AtomList bold_text = {styled(sym(U'\\'), 1, 0), styled(sym(U'~'), 1, 0), styled(sym(U'{'), 1, 0)};
  AtomList bold_frac = {styled(make_atom(Frac{text(U"a"), text(U"b")}), 1, 2)};
  // One set of wrappers covers both atoms, with bold outermost, then italic, then family.
  AtomList family = {styled(sym(U'x'), 1, 1, 3), styled(sym(U'y'), 1, 1, 3)};
  // The script makes this more than plain text, so \mathrm is used where a bare symbol would get
  // \text.
  AtomList scripted = {styled(with_sup(sym(U'x'), text(U"2")), 2, 0)};
  check_cases({
      {"text run", upright, "\\text{a b}"},
      {"bold text run escapes", bold_text, "\\textbf{\\textbackslash{}\\textasciitilde{}\\{}"},
      {"bold structure", bold_frac, "\\mathbf{\\frac{a}{b}}"},
      {"family, italic and bold", family, "\\mathbf{\\mathit{\\nrfont{3}{xy}}}"},
      {"upright with scripts", scripted, "\\mathrm{x^{2}}"},
      {"bold 0 reads back as 2", {styled(sym(U'x'), 0, 2)}, "x"},
  });
  // A text run read and written again is unchanged.
  EXPECT_EQ(list_to_latex(parse("\\text{a b}")), "\\text{a b}");
}

// Characters that are syntax to the reader: written so that they come back.
TEST(LatexTest, SyntaxCharactersAreEscaped) {
  // The index is braced when its contents need it, as here for the script and below for a ']' that
  // would otherwise end the index early.
  AtomList index_script = {make_atom(Root{{with_sup(sym(U'n'), text(U"2"))}, text(U"x")})};
  // An empty last row needs a row break after it to come back, so these two rows are written with
  // two breaks and the three empty rows below with three.
  Matrix tall;
  tall.rows = {{text(U"a")}, {AtomList{}}};
  Matrix empty_rows;
  empty_rows.rows = {{AtomList{}}, {AtomList{}}, {AtomList{}}};
  // A '}' or '^' is written as the argument of \mathnormal, which makes the reader take it as a
  // character. An empty base after an atom is written "\^", because a plain "^{2}" would attach to
  // that atom; at the start of a list, or inside a style's own braces, the plain form is enough.
  check_cases({
      {"closing brace", text(U"a}b"), "a\\mathnormal}b"},
      {"caret", text(U"a^b"), "a\\mathnormal^b"},
      {"backslash", text(U"\\x"), "\\backslash x"},
      {"space", text(U"a b"), "a\\text{ }b"},
      {"tab and newline", text(U"\t\n"), "\\text{\t}\\text{\n}"},
      {"italic brace", {styled(sym(U'{'), 2, 1)}, "\\mathit{\\textit{\\{}}"},
      {"command then letter", {make_atom(Space{1}), sym(U'x')}, "\\quad x"},
      {"right delimiter then letter",
       {make_atom(Fenced{text(U"a"), 0x27E8, 0x27E9}), sym(U'x')},
       "\\left\\langle a \\right\\rangle x"},
      {"letter delimiters", {make_atom(Fenced{text(U"a"), U'x', U'y'})}, "\\left x a \\right y"},
      {"backslash delimiter",
       {make_atom(Fenced{text(U"a"), U'\\', U'\\'}), sym(U'b')},
       "\\left\\\\ a \\right\\\\b"},
      {"empty base after an atom",
       {sym(U'a'), with_sup(make_atom(Empty{}), text(U"2"))},
       "a\\^{2}"},
      {"empty base with a subscript after an atom",
       {sym(U'a'),
        [] {
          // Only the subscript is set here. It is written "\^{}_{2}", where the empty braces stand
          // for the superscript and keep the subscript off the a.
          Atom e = make_atom(Empty{});
          e.sub = text(U"2");
          return e;
        }()},
       "a\\^{}_{2}"},
      {"empty base first", {with_sup(make_atom(Empty{}), text(U"2")), sym(U'a')}, "^{2}a"},
      {"empty base inside a style",
       {sym(U'a'), styled(with_sup(make_atom(Empty{}), text(U"2")), 1, 2)},
       "a\\mathbf{^{2}}"},
      {"keyword as function",
       {make_atom(Func{U"text"}), make_atom(Func{U"end"})},
       "\\mathnormal\\text \\mathnormal\\end "},
      {"last matrix row empty", {make_atom(tall)}, "\\begin{matrix}a \\\\  \\\\ \\end{matrix}"},
      {"all rows empty", {make_atom(empty_rows)}, "\\begin{matrix} \\\\  \\\\  \\\\ \\end{matrix}"},
      {"script in a root index", index_script, "\\sqrt[{n^{2}}]{x}"},
      {"bracket in a root index", {make_atom(Root{text(U"]"), text(U"x")})}, "\\sqrt[{]}]{x}"},
      {"function then letter in an index",
       {make_atom(Root{{make_atom(Func{U"sin"}), sym(U'x')}, text(U"y")})},
       "\\sqrt[{\\sin x}]{y}"},
      {"index keeps its spaces", {make_atom(Root{text(U" 3 "), text(U"x")})}, "\\sqrt[ 3 ]{x}"},
      {"index syntax characters",
       {make_atom(Root{text(U"}^&\\"), text(U"x")})},
       "\\sqrt[}^\\&\\backslash]{x}"},
  });
}

TEST(LatexTest, IndexSpacesComeBackExactly) {
  const AtomList tree = parse("\\sqrt[ 3 ]{x}");
  // Compares the trees themselves, without normalize, so a space lost from the index would show
  // even though math mode elsewhere skips spaces.
  EXPECT_EQ(parse(list_to_latex(tree)), tree);
}

TEST(LatexTest, DelimiterTable) {
  struct D {
    char32_t c;
    const char* latex;
  };
  // Characters that are syntax get a backslash or a command name, and the rest stand for
  // themselves. No name ends in a space here; the list writer adds one when a letter follows, as
  // in "\right\rangle x".
  for (const D& d : std::initializer_list<D>{{U'{', "\\{"},
                                             {U'}', "\\}"},
                                             {0x2016, "\\|"},
                                             {0x27E8, "\\langle"},
                                             {0x27E9, "\\rangle"},
                                             {0x2308, "\\lceil"},
                                             {0x2309, "\\rceil"},
                                             {0x230A, "\\lfloor"},
                                             {0x230B, "\\rfloor"},
                                             {U'.', "."},
                                             {U'(', "("},
                                             {U'|', "|"},
                                             {U'/', "/"},
                                             {U'\\', "\\\\"}}) {
    EXPECT_EQ(edit::delim_to_latex(d.c), d.latex);
  }
}

// Writing settles at once: the text written for a tree reads back to a tree
// that is written the same way. Scripts that hold only empty atoms are
// written as nothing (once "x_{}", which reads back as no script).
TEST(LatexTest, WriteReadWriteGivesTheSameText) {
  for (const char* input :
       {"x_{^{}}", "x^{_{}}", "x_{^{}_{}}", "{}_{}", "x^{{}}", "a_{\\mathbf{}}", "\\sqrt{_{^{}}}",
        "\\frac{^{}}{x_{^{}}}", "x_{^{}}^{2}", "\\text{}_{^{}}", "x_{\\nrfont{1}{}}",
        "\\left( _{^{}} \\right)", "x^{\\mathit{^{}}}"}) {
    // The first writing may differ from the input, as "x_{^{}}" becomes "x", so only the second is
    // compared with the first.
    const std::string once = edit::list_to_latex(parse(input));
    const std::string twice = edit::list_to_latex(parse(once));
    EXPECT_EQ(twice, once) << input;
  }
  // Found by fuzzing: an unknown command before a script of an empty script,
  // and bytes that are no UTF-8 with a NUL among them.
  using namespace std::string_view_literals;
  // The inputs are string views with a length because one holds a NUL byte, at which a plain C
  // string would end.
  for (const std::string_view input : {"\\fraac{raac{}{*b^{_\\}l{x}eft\\"sv,
                                       "\xd6\x62\x65\x67\x69\x2e\x29\x00umn\\{plsum_{_\\}"sv}) {
    const std::string once = edit::list_to_latex(parse(input));
    EXPECT_EQ(edit::list_to_latex(parse(once)), once) << once;
  }
  EXPECT_EQ(edit::list_to_latex(parse("x_{^{}}")), "x");
  // Unlike the line above, the inner script holds a 2, so neither level may be dropped.
  EXPECT_EQ(edit::list_to_latex(parse("x_{^{2}}")), "x_{^{2}}");
}

} // namespace
} // namespace math
