// Named-style chains, element resolution and the style table, measured with
// the test fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "font/font.h"
#include "layout/style.h"
#include "layout/tests/test_fonts.h"

namespace {

using layout::resolve_chain_attr;
using udf_model::CharStyle;
using udf_model::Element;
using udf_model::NamedStyle;
using udf_model::Paragraph;
using udf_model::Run;

// Builds one style for the chains. `parent` goes into the style's `resolver`, the name that
// resolve_chain_attr follows next, and std::nullopt ends the chain there. Nothing checks that the
// parent exists or differs from the style itself, so missing parents and cycles can be built as
// easily as sound chains.
NamedStyle style(std::string name, std::optional<std::string> parent,
                 std::vector<std::pair<std::string, std::string>> attrs) {
  NamedStyle s;
  s.name = std::move(name);
  s.resolver = std::move(parent);
  for (auto& [k, v] : attrs) {
    s.attrs[k] = v;
  }
  return s;
}

// A chain "s0" -> "s1" -> ... -> "s<n-1>" with `key` only on the last style.
std::vector<NamedStyle> long_chain(int n, std::string key) {
  // Putting the key on the last style alone forces a lookup from "s0" to visit all n styles before
  // it can answer, which makes the length of the walk visible in the result.
  std::vector<NamedStyle> styles;
  for (int i = 0; i < n; ++i) {
    std::optional<std::string> parent;
    // The last style gets no parent, so a walk that reaches it ends there for want of a name, not
    // because of a cycle or a missing style.
    if (i + 1 < n) {
      parent = "s" + std::to_string(i + 1);
    }
    std::vector<std::pair<std::string, std::string>> attrs;
    if (i + 1 == n) {
      attrs.emplace_back(key, "found");
    }
    styles.push_back(style("s" + std::to_string(i), parent, attrs));
  }
  return styles;
}

TEST(ResolveChainAttr, TableOfChains) {
  // The list is searched by name, so a parent may stand before or after its child, as the two loop
  // styles show. "child" takes its size from itself and its family from "base", which hides the
  // family of "hvl-default" one step further on. The two "dup" entries differ in value only, so
  // the result tells which of them was used.
  const std::vector<NamedStyle> styles = {
      style("default", std::nullopt, {}),
      style("hvl-default", std::nullopt, {{"family", "Times New Roman"}, {"size", "12"}}),
      style("base", "hvl-default", {{"family", "Arial"}, {"bold", "true"}}),
      style("child", "base", {{"size", "14"}, {"bold", ""}}),
      style("orphan", "missing", {}),
      style("loop-a", "loop-b", {{"a", "1"}}),
      style("loop-b", "loop-a", {{"b", "2"}}),
      style("dup", std::nullopt, {{"x", "first"}}),
      style("dup", std::nullopt, {{"x", "second"}}),
      style("Case", std::nullopt, {{"x", "upper"}}),
  };
  // `want` is an optional because a key that is present with empty text and a key found nowhere
  // are different answers: "child" has an empty "bold", which must stop the walk before it reaches
  // the "true" of "base".
  struct Case {
    const char* name;
    const char* key;
    std::optional<std::string> want;
  } cases[] = {
      {"child", "size", "14"},
      {"child", "family", "Arial"},      // from the parent
      {"child", "bold", ""},             // an empty value is a value
      {"child", "italic", std::nullopt}, // nowhere on the chain
      {"child", "Family", std::nullopt}, // keys are case-sensitive
      {"hvl-default", "size", "12"},
      {"orphan", "family", std::nullopt}, // the parent does not exist
      {"nobody", "family", std::nullopt}, // the style does not exist
      {"case", "x", std::nullopt},        // names match byte for byte
      {"Case", "x", "upper"},
      {"dup", "x", "first"}, // the first style of a name wins
      {"loop-a", "b", "2"},
      {"loop-b", "a", "1"},
      {"loop-a", "c", std::nullopt}, // a cycle ends with nothing
      {"", "x", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_chain_attr(styles, c.name, c.key), c.want) << c.name << " " << c.key;
  }
}

// The limit counts the styles visited, the starting one included. In a chain of 16 the key sits on
// "s15", the sixteenth visited, and is found; in a chain of 17 it sits on "s16", one too far.
// Starting at "s1" in that same chain visits "s1" to "s16", again sixteen, so neither the size of
// the list nor the full length of the chain matters.
TEST(ResolveChainAttr, SixteenStylesAtMost) {
  EXPECT_EQ(resolve_chain_attr(long_chain(16, "k"), "s0", "k"), "found");
  EXPECT_EQ(resolve_chain_attr(long_chain(17, "k"), "s0", "k"), std::nullopt);
  EXPECT_EQ(resolve_chain_attr(long_chain(17, "k"), "s1", "k"), "found");
  // A style naming itself as parent.
  const std::vector<NamedStyle> self = {style("me", "me", {})};
  // The walk must come to an end without an error, although each step names a style that does
  // exist.
  EXPECT_EQ(resolve_chain_attr(self, "me", "k"), std::nullopt);
}

// Makes a run of one character. The "resolver" attribute is set only when a name is passed, since
// its absence is what makes a run follow its paragraph's style.
Run run_with(CharStyle cs, std::optional<std::string> resolver = std::nullopt) {
  Run r;
  r.style = std::move(cs);
  r.length = 1;
  if (resolver) {
    r.attrs["resolver"] = *resolver;
  }
  return r;
}

// Makes a paragraph element. Without a `resolver` the attribute stays absent, and the default name
// handed to resolve_elements decides which chain the paragraph reads.
Element paragraph(std::optional<std::string> resolver, std::vector<udf_model::Inline> inlines,
                  udf_model::ParagraphStyle ps = {}) {
  Paragraph p;
  p.style = std::move(ps);
  p.inlines = std::move(inlines);
  if (resolver) {
    p.attrs["resolver"] = *resolver;
  }
  return Element(std::move(p));
}

// Requires a first element that is a paragraph. The result refers into `elements`, so it may be
// used only while that vector lives and is not resized.
const Paragraph& first_paragraph(const std::vector<Element>& elements) {
  return *elements.at(0).paragraph();
}

// Zero stands for "not stated" in these fields: an own value of 0 takes the style's, and any other
// keeps its own. Negative zero compares equal to zero and so inherits too. Text that doesn't parse
// to a finite number leaves the field as it was.
TEST(ResolveElements, ParagraphAttributes) {
  struct Case {
    const char* attr;
    const char* value;
    float own;  // the paragraph's own value before resolution
    float want; // left_indent after resolution
  } float_cases[] = {
      {"LeftIndent", "20.5", 0.0f, 20.5f}, // an explicit 0 still inherits
      {"LeftIndent", "20.5", -0.0f, 20.5f},
      {"LeftIndent", "20.5", 3.0f, 3.0f}, // an own value wins
      {"LeftIndent", " 20", 0.0f, 0.0f},  // no white space
      {"LeftIndent", "abc", 0.0f, 0.0f},
      {"LeftIndent", "1e3", 0.0f, 1000.0f},
      {"LeftIndent", "inf", 0.0f, 0.0f}, // not finite: does not parse
      {"LeftIndent", "NaN", 0.0f, 0.0f},
      {"LeftIndent", "1e39", 0.0f, 0.0f}, // overflows to infinity
  };
  for (const auto& c : float_cases) {
    const std::vector<NamedStyle> styles = {style("p", std::nullopt, {{c.attr, c.value}})};
    udf_model::ParagraphStyle ps;
    ps.left_indent = c.own;
    std::vector<Element> elements = {paragraph("p", {}, ps)};
    // "hvl-default" is not in the list; the paragraph names "p" itself, so the default name plays
    // no part in the result.
    layout::resolve_elements(elements, styles, "hvl-default");
    EXPECT_EQ(first_paragraph(elements).style.left_indent, c.want) << c.value;
  }

  // Alignment is read as a whole number, with a leading plus allowed. 3 is accepted while 7 and -1
  // are not, and a value of twenty nines is too large even for 64 bits; each rejected text leaves
  // the own value, here 0. An own 2 is not 0 and so wins over the style's 1.
  struct AlignCase {
    const char* value;
    uint8_t own;
    uint8_t want;
  } align_cases[] = {
      {"7", 0, 0},   {"-1", 0, 0}, {"+2", 0, 2}, {"3", 0, 3},
      {"1", 0, 1},   {"x", 0, 0},  {"1", 2, 2},  {"99999999999999999999", 0, 0},
      {"2.0", 0, 0},
  };
  for (const auto& c : align_cases) {
    const std::vector<NamedStyle> styles = {style("p", std::nullopt, {{"Alignment", c.value}})};
    udf_model::ParagraphStyle ps;
    ps.alignment = c.own;
    std::vector<Element> elements = {paragraph("p", {}, ps)};
    layout::resolve_elements(elements, styles, "hvl-default");
    EXPECT_EQ(first_paragraph(elements).style.alignment, c.want) << c.value;
  }
}

// Each float gets a different number, so two fields filled from each other's key would show. The
// list settings are in the style as well, yet they must stay at their defaults: bullets, numbering
// and tab stops come from the paragraph alone.
TEST(ResolveElements, AllSevenFloatsAndNoListInheritance) {
  const std::vector<NamedStyle> styles = {style("p", std::nullopt,
                                                {{"LeftIndent", "1"},
                                                 {"RightIndent", "2"},
                                                 {"FirstLineIndent", "3"},
                                                 {"SpaceAbove", "4"},
                                                 {"SpaceBelow", "5"},
                                                 {"LineSpacing", "0.5"},
                                                 {"Hanging", "7"},
                                                 {"Bulleted", "true"},
                                                 {"Numbered", "true"},
                                                 {"TabSet", "10:0:0"}})};
  std::vector<Element> elements = {paragraph(std::nullopt, {})};
  layout::resolve_elements(elements, styles, "p"); // the default name serves
  const auto& ps = first_paragraph(elements).style;
  EXPECT_EQ(ps.left_indent, 1.0f);
  EXPECT_EQ(ps.right_indent, 2.0f);
  EXPECT_EQ(ps.first_line_indent, 3.0f);
  EXPECT_EQ(ps.space_above, 4.0f);
  EXPECT_EQ(ps.space_below, 5.0f);
  EXPECT_EQ(ps.line_spacing, 0.5f);
  EXPECT_EQ(ps.hanging, 7.0f);
  EXPECT_FALSE(ps.bulleted);
  EXPECT_FALSE(ps.numbered);
  EXPECT_TRUE(ps.tabs.empty());
}

// The runs sit in a paragraph styled "heading", whose chain is "heading", "parent", "hvl-default".
// A field that still has its default value takes the first value on the chain, so the family is
// "Arial" from "parent" and not the one of "hvl-default" behind it.
TEST(ResolveElements, RunAttributes) {
  const std::vector<NamedStyle> styles = {
      style("hvl-default", std::nullopt, {{"family", "Times New Roman"}, {"size", "12"}}),
      style("parent", "hvl-default", {{"family", "Arial"}, {"size", "16"}, {"italic", "true"}}),
      style("heading", "parent",
            {{"bold", "True"},
             {"underline", "1"},
             {"strikethrough", "true"},
             {"foreground", "-65536"},
             {"background", "-256"},
             {"superscript", "true"}}),
      style("empty-family", std::nullopt, {{"family", ""}, {"size", "big"}}),
      style("other", std::nullopt, {{"family", "Courier New"}, {"bold", "true"}}),
  };
  // A default-built CharStyle already holds size 12 and Times New Roman, so a run that states
  // these values can't be told from one that states nothing, and both inherit.
  CharStyle explicit_default; // states size 12 and Times New Roman itself
  CharStyle own;
  own.family = "Cambria";
  own.size = 9;
  own.foreground = udf_model::Color{0x123456};

  // The image at the end has no character style. It is there so that resolution has to pass over
  // an inline that is not a run.
  std::vector<Element> elements = {paragraph(
      "heading",
      {run_with(explicit_default), run_with(own), run_with(explicit_default, "other"),
       run_with(explicit_default, "empty-family"), udf_model::OtherInline{"image", 0, 1, {}}})};
  layout::resolve_elements(elements, styles, "hvl-default");
  const auto& inlines = first_paragraph(elements).inlines;

  const CharStyle& a = inlines[0].run()->style;
  EXPECT_EQ(a.family, "Arial");
  EXPECT_EQ(a.size, 16.0f);
  EXPECT_TRUE(a.italic);
  EXPECT_FALSE(a.bold);      // "True" is not "true"
  EXPECT_FALSE(a.underline); // nor is "1"
  EXPECT_TRUE(a.strikethrough);
  EXPECT_TRUE(a.superscript);
  EXPECT_FALSE(a.subscript);
  // Colours are stored as signed decimal numbers, of which the low 24 bits count: -65536 is
  // 0xFFFF0000 in 32 bits, which leaves 0xFF0000, and -256 is 0xFFFFFF00, which leaves 0xFFFF00.
  EXPECT_EQ(a.foreground, udf_model::Color{0xFF0000});
  EXPECT_EQ(a.background, udf_model::Color{0xFFFF00});

  const CharStyle& b = inlines[1].run()->style;
  EXPECT_EQ(b.family, "Cambria");
  EXPECT_EQ(b.size, 9.0f);
  EXPECT_EQ(b.foreground, udf_model::Color{0x123456});
  EXPECT_TRUE(b.italic); // flags that are false still inherit

  const CharStyle& c = inlines[2].run()->style; // its own "resolver" wins
  EXPECT_EQ(c.family, "Courier New");
  EXPECT_TRUE(c.bold);
  // A run's own style replaces the paragraph's chain instead of being put in front of it. "other"
  // has no parent and states neither size nor italic, so the 16 and the italic of the heading's
  // chain must not come through.
  EXPECT_EQ(c.size, 12.0f);
  EXPECT_FALSE(c.italic);

  const CharStyle& d = inlines[3].run()->style;
  EXPECT_EQ(d.family, ""); // any value replaces the family, even empty text
  // The size "big" is no number, so the run keeps its 12, while the family from the same style is
  // still applied: each attribute succeeds or fails by itself.
  EXPECT_EQ(d.size, 12.0f);
}

// Paragraphs are also found below the top level, in table cells and in the children of elements
// kept under another name. Neither paragraph names a style, so the default name "s" must be handed
// down to both places.
TEST(ResolveElements, WalksTablesAndKeptElements) {
  const std::vector<NamedStyle> styles = {style("s", std::nullopt, {{"LeftIndent", "5"}})};
  udf_model::Table table;
  udf_model::TableRow row;
  udf_model::TableCell cell;
  cell.elements.push_back(paragraph(std::nullopt, {}));
  row.cells.push_back(cell);
  table.rows.push_back(row);
  udf_model::OtherElement header;
  header.name = "header";
  header.children.push_back(paragraph(std::nullopt, {}));
  std::vector<Element> elements = {Element(table), Element(header)};
  layout::resolve_elements(elements, styles, "s");
  EXPECT_EQ(elements[0].table()->rows[0].cells[0].elements[0].paragraph()->style.left_indent, 5.0f);
  EXPECT_EQ(elements[1].other()->children[0].paragraph()->style.left_indent, 5.0f);
}

class StyleTableTest : public ::testing::Test {
protected:
  layout_test::TestFonts fonts;
  // Runs after each test of this fixture, so a font that failed to load fails the test even where
  // the measured values happen to agree.
  void TearDown() override { EXPECT_TRUE(fonts.errors().empty()); }
};

// Raised and lowered text is drawn at 0.62 of the stated size, which gives 7.44 for 12 points. The
// shift is taken from the full 12 points, not from the reduced size: -4.08 for superscript and
// 1.92 for subscript, negative being upward.
TEST_F(StyleTableTest, SuperscriptAndSubscriptMetrics) {
  const font::Font& serif = fonts.load(layout_test::kLiberationSerif.regular);
  ASSERT_GT(serif.units_per_em, 0);
  struct Case {
    bool super, sub;
    float size, shift;
  } cases[] = {
      {false, false, 12.0f, 0.0f},
      {true, false, 0.62f * 12.0f, -0.34f * 12.0f},
      {false, true, 0.62f * 12.0f, 0.16f * 12.0f},
      {true, true, 0.62f * 12.0f, -0.34f * 12.0f}, // superscript wins, size reduced once
  };
  for (const auto& c : cases) {
    // A new table for each case makes the entry land at index 0, whatever the cases before it
    // interned.
    layout::StyleTable table;
    CharStyle cs;
    cs.superscript = c.super;
    cs.subscript = c.sub;
    ASSERT_EQ(layout::intern_style(table, cs, fonts), 0u);
    const auto& e = table[0];
    const float scale = c.size / static_cast<float>(serif.units_per_em);
    // These comparisons are exact, so the expected values have to be computed with the same float
    // operations in the same order as the code under test; a regrouped product could differ in its
    // last bit.
    EXPECT_EQ(e.size, c.size);
    EXPECT_EQ(e.baseline_shift, c.shift);
    EXPECT_EQ(e.ascent, scale * static_cast<float>(serif.ascender));
    // The font gives its descender as a negative number below the baseline, while the table keeps
    // descent as a positive distance, hence the change of sign.
    EXPECT_EQ(e.descent, -(scale * static_cast<float>(serif.descender)));
    EXPECT_EQ(e.line_gap, scale * static_cast<float>(serif.line_gap));
    EXPECT_GT(e.ascent, 0.0f);
    EXPECT_GT(e.descent, 0.0f);
  }
  // Liberation Serif's hhea: ascender 1825/2048, descender -443/2048 of 12 pt.
  layout::StyleTable table;
  layout::intern_style(table, CharStyle{}, fonts);
  // Checks against the numbers themselves and not the loaded font's fields, so a font read with
  // wrong metrics fails here: 12 * 1825 / 2048 is about 10.69 and 12 * 443 / 2048 about 2.60.
  EXPECT_NEAR(table[0].ascent, 12.0f * 1825 / 2048, 1e-4);
  EXPECT_NEAR(table[0].descent, 12.0f * 443 / 2048, 1e-4);
}

// Indices are handed out in order of first appearance and stay valid as the table grows. Each
// style differs from `plain` in one respect, and each must get an entry of its own; asking again
// must return the old index.
TEST_F(StyleTableTest, SharingAndDistinctEntries) {
  layout::StyleTable table;
  CharStyle plain;
  CharStyle super = plain;
  super.superscript = true;
  CharStyle sub = plain;
  sub.subscript = true;
  CharStyle bold = plain;
  bold.bold = true;
  CharStyle arial = plain;
  arial.family = "Arial";
  CharStyle red = plain;
  red.foreground = udf_model::Color{0xFF0000};
  CharStyle small = plain;
  small.size = 0.62f * 12.0f; // the effective size of `super`, without a shift
  EXPECT_EQ(layout::intern_style(table, plain, fonts), 0u);
  EXPECT_EQ(layout::intern_style(table, super, fonts), 1u);
  EXPECT_EQ(layout::intern_style(table, sub, fonts), 2u); // same size, other shift
  EXPECT_EQ(layout::intern_style(table, bold, fonts), 3u);
  EXPECT_EQ(layout::intern_style(table, arial, fonts), 4u);
  EXPECT_EQ(layout::intern_style(table, red, fonts), 5u);
  // `small` and `super` both come to an effective size of 7.44, but the shifts are 0 and -4.08, so
  // they may not share an entry.
  EXPECT_EQ(layout::intern_style(table, small, fonts), 6u);
  // The number of font requests is taken after the seven new entries and compared after three
  // repeated ones, to show that a hit returns before the resolver is called.
  const std::size_t requests = fonts.requests().size();
  EXPECT_EQ(layout::intern_style(table, plain, fonts), 0u);
  EXPECT_EQ(layout::intern_style(table, sub, fonts), 2u);
  EXPECT_EQ(layout::intern_style(table, arial, fonts), 4u);
  EXPECT_EQ(fonts.requests().size(), requests); // found entries ask for no font
  EXPECT_EQ(table.size(), 7u);
  EXPECT_EQ(table[4].family, "Arial");
  EXPECT_NE(table[4].ascent, table[0].ascent); // Arial's metrics, not Times'
  // Superscript and subscript flags are not part of the key beyond the shift.
  CharStyle italic_super = super;
  italic_super.italic = true;
  // Italic is part of the key, so this style can't reuse the entry of `super` although size and
  // shift are equal.
  EXPECT_EQ(layout::intern_style(table, italic_super, fonts), 7u);
  EXPECT_TRUE(fonts.requests().back().italic);
}

// Answers every request with a face that declares 0 units per em.
class ZeroEmResolver : public layout::FontResolver {
public:
  // Hands out a reference to the member, so the resolver must outlive every use of the font it
  // returned.
  const font::Font& resolve(std::string_view, bool, bool) override { return face; }
  font::Font face;
};

TEST(StyleTable, BrokenFaceGivesZeroMetrics) {
  ZeroEmResolver resolver;
  // The ascender and descender are not zero, so the zeros below can't come from the face. Dividing
  // a size by 0 units per em would give an infinite scale, and infinite line heights with it.
  resolver.face.ascender = 800;
  resolver.face.descender = -200;
  layout::StyleTable table;
  layout::intern_style(table, CharStyle{}, resolver);
  EXPECT_EQ(table[0].ascent, 0.0f);
  EXPECT_EQ(table[0].descent, 0.0f);
  EXPECT_EQ(table[0].line_gap, 0.0f);
}

// A paragraph's default style is that of its first run, with inlines that are not runs skipped,
// and the plain default when it has no run.
TEST_F(StyleTableTest, ParagraphDefaultStyle) {
  struct Case {
    std::vector<udf_model::Inline> inlines;
    std::string family;
  };
  CharStyle arial;
  arial.family = "Arial";
  CharStyle courier;
  courier.family = "Courier New";
  std::vector<Case> cases;
  cases.push_back({{}, "Times New Roman"});
  cases.push_back({{udf_model::OtherInline{"image", 0, 1, {}}}, "Times New Roman"});
  cases.push_back(
      {{udf_model::OtherInline{"image", 0, 1, {}}, run_with(arial), run_with(courier)}, "Arial"});
  for (const auto& c : cases) {
    layout::StyleTable table;
    // Courier New is entered first, so code that simply took the first entry of the table would
    // give the wrong family in all three cases.
    layout::intern_style(table, courier, fonts);
    const layout::ResolvedStyle got = layout::paragraph_default_style(c.inlines, fonts, table);
    EXPECT_EQ(got.family, c.family);
    bool present = false;
    for (const auto& e : table) {
      // The returned style must be in the table too, not merely be computed.
      present = present || (e.family == got.family && e.size == got.size);
    }
    EXPECT_TRUE(present);
  }
}

// Interning against the search the rules describe: the first entry from
// the start of the table that matches (sizes exactly, baseline shifts within
// 0.01). Sizes near zero, where superscript and plain shifts come within the
// tolerance, and negative zero are among the draws.
TEST_F(StyleTableTest, IndexFindsWhatASearchFromTheStartFinds) {
  // Zero and negative zero compare equal but differ in their bits, so an index that hashed the
  // bits alone would miss a match that the search finds. At a size of 0.01 superscript and
  // subscript share the effective size 0.0062, and their shifts of -0.0034 and 0.0016 lie within
  // the tolerance, so the two share an entry; at 0.05 the shifts are 0.025 apart and they don't.
  const float sizes[] = {12.0f, 0.0f, -0.0f, 0.01f, 0.02f, 0.05f, 7.5f};
  const char* const families[] = {"Times New Roman", "Arial", ""};
  uint32_t x = 7;
  const auto draw = [&](uint32_t n) {
    // A linear congruential generator on 32 bits that wraps by unsigned arithmetic. The fixed
    // start gives the same draws in every run, so a failure can be repeated from the printed
    // index. The low 8 bits are dropped because they repeat after short periods in such a
    // generator.
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % n;
  };
  layout::StyleTable table;
  for (int i = 0; i < 3000; ++i) {
    CharStyle cs;
    cs.family = families[draw(3)];
    cs.size = sizes[draw(7)];
    cs.superscript = draw(3) == 0;
    cs.subscript = draw(3) == 0;
    cs.bold = draw(2) == 0;
    cs.underline = draw(4) == 0;
    cs.foreground = udf_model::Color{draw(3) * 0x110000u};
    const float size = layout::effective_size(cs);
    const float shift = layout::baseline_shift(cs);
    std::optional<uint32_t> want;
    // The search stops at the first match. This matters because a tolerance is not transitive: a
    // shift can lie within 0.01 of two entries that are further than that from each other, and
    // then the earlier one must be returned.
    for (std::size_t k = 0; k < table.size() && !want; ++k) {
      const layout::ResolvedStyle& e = table[k];
      if (e.bold == cs.bold && e.italic == cs.italic && e.size == size &&
          e.foreground == cs.foreground && e.background == cs.background && e.family == cs.family &&
          e.underline == cs.underline && e.strikethrough == cs.strikethrough &&
          std::fabs(e.baseline_shift - shift) < 0.01f) {
        want = static_cast<uint32_t>(k);
      }
    }
    // The size is read before interning, since a new entry must get the old size as its index and
    // a found one must leave the size alone.
    const std::size_t before = table.size();
    const uint32_t got = layout::intern_style(table, cs, fonts);
    if (want) {
      ASSERT_EQ(got, *want) << i;
      ASSERT_EQ(table.size(), before) << i;
    } else {
      ASSERT_EQ(got, before) << i;
    }
  }
  // A hundred thousand colours: each entered once, found again by index.
  layout::StyleTable colours;
  for (uint32_t c = 0; c < 100'000; ++c) {
    CharStyle cs;
    cs.foreground = udf_model::Color{c};
    ASSERT_EQ(layout::intern_style(colours, cs, fonts), c);
  }
  CharStyle again;
  again.foreground = udf_model::Color{54321};
  EXPECT_EQ(layout::intern_style(colours, again, fonts), 54321u);
  colours.clear();
  // Clearing has to empty the lookup as well as the entries: a remembered 54321 would point past
  // the end of the empty table, whereas a new entry starts again at 0.
  EXPECT_EQ(layout::intern_style(colours, again, fonts), 0u);
}

// Element resolution against resolve_chain_attr per attribute, over style
// lists with repeated names, missing parents, cycles and thousands of
// styles.
TEST(ResolveElements, IndexedChainsGiveWhatEachWalkGives) {
  uint32_t x = 11;
  const auto draw = [&](uint32_t n) {
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % n;
  };
  const char* const keys[] = {"family",    "size",       "bold",       "italic",    "foreground",
                              "Alignment", "LeftIndent", "SpaceAbove", "underline", "subscript"};
  const char* const values[] = {"Arial", "14", "true", "True", "-65536", "2", "18.5", "x", ""};
  for (int round = 0; round < 20; ++round) {
    // Eighteen rounds use 2 to 41 styles, where names collide and cycles form easily; the last two
    // use 5000.
    const uint32_t count = round < 18 ? 2 + draw(40) : 5000;
    std::vector<NamedStyle> styles;
    for (uint32_t i = 0; i < count; ++i) {
      std::optional<std::string> parent;
      if (draw(5) != 0) {
        parent = "s" + std::to_string(draw(count + 3)); // sometimes no such style
      }
      std::vector<std::pair<std::string, std::string>> attrs;
      for (uint32_t k = draw(3); k > 0; --k) {
        attrs.emplace_back(keys[draw(10)], values[draw(9)]);
      }
      // The name is drawn, not counted up, so some names occur more than once and others not at
      // all. That leaves parents missing in addition to those drawn from beyond the range.
      styles.push_back(style("s" + std::to_string(draw(count)), parent, attrs));
    }
    std::vector<Element> elements;
    for (int p = 0; p < 30; ++p) {
      Paragraph para;
      if (draw(3) != 0) {
        para.attrs["resolver"] = "s" + std::to_string(draw(count + 2));
      }
      udf_model::Run r;
      if (draw(2) == 0) {
        r.attrs["resolver"] = "s" + std::to_string(draw(count + 2));
      }
      para.inlines.emplace_back(r);
      elements.emplace_back(para);
    }
    // Resolution works in place on a copy, while the untouched elements remain the source for the
    // names from which the expected values are computed.
    std::vector<Element> resolved = elements;
    layout::resolve_elements(resolved, styles, "s0");
    for (std::size_t p = 0; p < elements.size(); ++p) {
      const Paragraph& para = *elements[p].paragraph();
      const auto name_of = [](const udf_model::AttrMap& attrs, std::string fallback) {
        const auto it = attrs.find(std::string_view("resolver"));
        return it == attrs.end() ? fallback : it->second.str();
      };
      const std::string pname = name_of(para.attrs, "s0");
      // The order of precedence for a run is its own name, then its paragraph's, then the default
      // "s0". A name that is present but matches no style still counts, and its lookups give
      // nothing.
      const std::string rname = name_of(para.inlines[0].run()->attrs, pname);
      const Paragraph& got = *resolved[p].paragraph();
      const udf_model::Run& run = *got.inlines[0].run();
      const auto value = [&](const std::string& name, const char* key) {
        return resolve_chain_attr(styles, name, key);
      };
      EXPECT_EQ(run.style.family, value(rname, "family").value_or("Times New Roman"));
      // An absent value compares unequal to "true", so a missing attribute and any other text,
      // "True" included, both give false.
      EXPECT_EQ(run.style.bold, value(rname, "bold") == "true");
      EXPECT_EQ(run.style.underline, value(rname, "underline") == "true");
      const auto size = value(rname, "size");
      // A value that is found but does not parse, such as "Arial" or "x", leaves the default; the
      // walk does not go on to look for a better one further up the chain.
      EXPECT_EQ(run.style.size, size && layout::parse_finite_float(*size)
                                    ? *layout::parse_finite_float(*size)
                                    : 12.0f);
      const auto left = value(pname, "LeftIndent");
      EXPECT_EQ(got.style.left_indent, left && layout::parse_finite_float(*left)
                                           ? *layout::parse_finite_float(*left)
                                           : 0.0f);
      const auto align = value(pname, "Alignment");
      // Of the values drawn, "2" is the only one that is a valid alignment: 14 is out of range and
      // 18.5 is not a whole number.
      EXPECT_EQ(got.style.alignment, align == "2" ? 2 : 0);
    }
  }
}

// The base styles, a heading's (a font) and an indent's.
std::vector<NamedStyle> two_applied_styles() {
  // The order matters to callers that index the list: the indent style stands at position 3, where
  // the last test changes it.
  return {
      style("default", std::nullopt, {}),
      style("hvl-default", std::nullopt, {{"family", "Times New Roman"}, {"size", "12"}}),
      style("Başlık", "hvl-default", {{"family", "Arial"}, {"size", "16"}, {"bold", "true"}}),
      style("Girinti", std::nullopt, {{"LeftIndent", "36"}}),
  };
}

} // namespace

// A document keeps styles it never applies: resolving is skipped exactly
// when it would change no element (checked against resolve_elements itself).
TEST(ResolveElements, ChangesOnlyWhereSomeElementTakesAValue) {
  std::vector<NamedStyle> styles = two_applied_styles();
  // A style that can be applied without effect: false and 0 equal the defaults, 7 is no valid
  // alignment, and its parent supplies the default font and size. Being named by an element is
  // thus not enough to count as a change.
  styles.push_back(
      style("Düz", "hvl-default", {{"bold", "false"}, {"LeftIndent", "0"}, {"Alignment", "7"}}));
  const auto in_cell = [](Element inner) {
    udf_model::TableCell cell;
    cell.elements.push_back(std::move(inner));
    udf_model::TableRow row;
    row.cells.push_back(std::move(cell));
    udf_model::Table table;
    table.rows.push_back(std::move(row));
    return Element(std::move(table));
  };
  CharStyle bold;
  bold.bold = true;
  struct Case {
    const char* name;
    std::vector<Element> elements;
    const char* default_name;
    bool changes;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"styles nothing names", {paragraph(std::nullopt, {run_with({})})}, "hvl-default", false});
  cases.push_back(
      {"a style of defaults only", {paragraph("Düz", {run_with({})})}, "hvl-default", false});
  cases.push_back(
      {"a paragraph's style", {paragraph("Girinti", {run_with({})})}, "hvl-default", true});
  cases.push_back(
      {"a run's style", {paragraph(std::nullopt, {run_with({}, "Başlık")})}, "hvl-default", true});
  cases.push_back({"the run inherits the paragraph's",
                   {paragraph("Başlık", {run_with({})})},
                   "hvl-default",
                   true});
  // The style says bold "false" and the run is bold. Only "true" is ever taken over, so the flag
  // stays set and nothing changes.
  cases.push_back(
      {"own values win", {paragraph(std::nullopt, {run_with(bold, "Düz")})}, "hvl-default", false});
  cases.push_back({"the default name", {paragraph(std::nullopt, {run_with({})})}, "Başlık", true});
  cases.push_back({"in a table cell", {in_cell(paragraph("Girinti", {}))}, "hvl-default", true});
  cases.push_back(
      {"a missing style", {paragraph("Yok", {run_with({}, "Yok")})}, "hvl-default", false});
  for (const Case& c : cases) {
    std::vector<Element> resolved = c.elements;
    layout::resolve_elements(resolved, styles, c.default_name);
    // The first check establishes by comparison that the case is described rightly; the second
    // holds the prediction to the same answer. Both directions matter: a wrong false would leave
    // elements unresolved, a wrong true would cost a needless pass.
    EXPECT_EQ(resolved != c.elements, c.changes) << c.name;
    EXPECT_EQ(layout::styles_change_elements(c.elements, styles, c.default_name), c.changes)
        << c.name;
  }
}

namespace {

// A document of paragraphs, each one run of the given length (the text one
// letter per character) in the named style, laid end to end.
struct Para {
  // The style serves the paragraph and its run alike, so resolving can change both the indents and
  // the characters of one entry.
  std::size_t length;
  std::optional<std::string> style;
};
udf_model::Document styled_document(const std::vector<Para>& paras,
                                    std::vector<NamedStyle> styles) {
  udf_model::Document doc;
  doc.styles = std::move(styles);
  doc.resolver = "hvl-default";
  for (const Para& p : paras) {
    Run r = run_with({}, p.style);
    // The start has to be taken before the text is appended. The lengths 5, 7, 3, 9, 4 give the
    // starts 0, 5, 12, 15, 24; with 8 in place of 7 the last three become 13, 16, 25, which is the
    // move the kept copy has to make.
    r.start = static_cast<udf_model::Offset>(doc.text.size());
    r.length = static_cast<udf_model::Offset>(p.length);
    doc.text.append(p.length, 'a');
    doc.elements.push_back(paragraph(p.style, {r}));
  }
  return doc;
}

} // namespace

// The copy kept from call to call is, after each described edit, what
// resolving the edited document afresh gives: the changed elements copied
// and resolved again, those after them moved with the text.
TEST(ResolvedElements, AnEditResolvesTheChangedElementsAndMovesTheRest) {
  const std::vector<NamedStyle> styles = two_applied_styles();
  const std::vector<Para> before = {
      {5, "Başlık"}, {7, std::nullopt}, {3, "Girinti"}, {9, std::nullopt}, {4, "Başlık"}};
  // `head` and `tail` count the elements that the edit left alone at the start and at the end;
  // what lies between is replaced. For "Enter" 1 and 3 leave one old element and two new ones, for
  // the joining two old and one new, and for "at the end" 4 and 1 cover all five old elements, so
  // the new one is purely inserted.
  const struct {
    const char* name;
    std::vector<Para> after;
    std::size_t head, tail;
  } cases[] = {
      {"a typed key",
       {{5, "Başlık"}, {8, std::nullopt}, {3, "Girinti"}, {9, std::nullopt}, {4, "Başlık"}},
       1,
       3},
      {"Enter",
       {{5, "Başlık"},
        {2, std::nullopt},
        {5, std::nullopt},
        {3, "Girinti"},
        {9, std::nullopt},
        {4, "Başlık"}},
       1,
       3},
      {"Backspace joining two",
       {{5, "Başlık"}, {10, "Girinti"}, {9, std::nullopt}, {4, "Başlık"}},
       1,
       2},
      {"a style applied",
       {{5, "Başlık"}, {7, "Girinti"}, {3, "Girinti"}, {9, std::nullopt}, {4, "Başlık"}},
       1,
       3},
      {"at the start",
       {{6, std::nullopt}, {7, std::nullopt}, {3, "Girinti"}, {9, std::nullopt}, {4, "Başlık"}},
       0,
       4},
      {"at the end",
       {{5, "Başlık"},
        {7, std::nullopt},
        {3, "Girinti"},
        {9, std::nullopt},
        {1, "Girinti"},
        {4, "Başlık"}},
       4,
       1},
      {"all of it", {{2, "Girinti"}}, 0, 0},
      {"an overstated hint", {{5, "Başlık"}, {7, std::nullopt}}, 4, 4},
  };
  const auto resolved = [&](const udf_model::Document& doc) {
    // The reference result: a fresh copy resolved in full, with nothing carried over from an
    // earlier call.
    std::vector<Element> out = doc.elements;
    layout::resolve_elements(out, doc.styles, doc.resolver);
    return out;
  };
  const auto equal = [](std::span<const Element> a, const std::vector<Element>& b) {
    // With both ends of both ranges given, std::equal also compares the lengths, so a copy with
    // elements missing or left over fails.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const udf_model::Document old_doc = styled_document(before, styles);
    udf_model::Document doc = styled_document(c.after, styles);
    if (std::string_view(c.name) == "an overstated hint") {
      // Only as much of the hint as both documents have is taken.
      doc = old_doc;
      // Two elements remain, fewer than the 4 claimed for either end, and the two claims together
      // also exceed the old five. Taken literally the ranges would overlap and run past the end.
      doc.elements.resize(2);
    }
    layout::ResolvedElements kept;
    // update returns whether it could build on what it held. Here the hint claims all five
    // elements unchanged, but the object is new, so it must resolve everything and return false.
    EXPECT_FALSE(kept.update(old_doc, layout::ResolvedElements::Unchanged{5, 0}))
        << "nothing was held to keep";
    EXPECT_TRUE(equal(kept.elements(), resolved(old_doc)));
    // A preview brings it up to the document, and the relayout that follows
    // with the same hint finds it there.
    for (int call = 0; call < 2; ++call) {
      // The second call gets a hint that describes an edit already carried out. The elements of
      // the tail must not be moved again: after the typed key the third one starts at 13 and has
      // to stay there, not go on to 14.
      EXPECT_TRUE(kept.update(doc, layout::ResolvedElements::Unchanged{c.head, c.tail}));
      EXPECT_TRUE(equal(kept.elements(), resolved(doc))) << "call " << call;
    }
  }

  // Without a hint, or with other styles, the copy is made afresh.
  const udf_model::Document doc = styled_document(before, styles);
  layout::ResolvedElements kept;
  kept.update(doc, std::nullopt);
  // The document is the very one just resolved, yet without a hint nothing may be assumed about
  // it, so the answer is false.
  EXPECT_FALSE(kept.update(doc, std::nullopt));
  udf_model::Document restyled = doc;
  restyled.styles[3].attrs["LeftIndent"] = "72";
  // The hint speaks of elements only. All five are indeed unchanged, but the values resolved into
  // them came from the old styles, so a difference in the styles has to override it.
  EXPECT_FALSE(kept.update(restyled, layout::ResolvedElements::Unchanged{5, 0}));
  EXPECT_TRUE(equal(kept.elements(), resolved(restyled)));
  // Makes sure the restyling shows at all: the third paragraph uses the indent style and goes from
  // 36 to 72. If it did not differ, a stale copy would pass the comparison above.
  EXPECT_NE(kept.elements()[2], resolved(doc)[2]);
}
