// Headers, footers and page numbers: start pages, blocks, copies on the
// pages with offsets and caret places only where the region is edited, and
// the page-number settings, texts and positions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "layout/header_footer.h"
#include "layout/style.h"
#include "layout/tests/test_fonts.h"
#include "shape/shape.h"

namespace {

using udf_model::Element;
using udf_model::OtherElement;

// Page measures in points. With these margins the text area runs from 42.52 to 552.76, so it is
// 510.24 wide; the centring and right-alignment figures further down rest on that width.
constexpr float kA4H = 841.89f;
constexpr float kLeft = 42.52f;
constexpr float kRight = 595.28f - 42.52f;

// A zero length gives a paragraph with no inlines at all, not one with an empty run, and `start`
// is then ignored. That is how the tests make empty paragraphs, and why a start beyond the text,
// as in para(40, 0), does no harm.
udf_model::Paragraph para(std::size_t start, std::size_t length, bool numbered = false) {
  udf_model::Paragraph p;
  p.style.numbered = numbered;
  if (length > 0) {
    udf_model::Run run;
    run.start = start;
    run.length = length;
    p.inlines.push_back(run);
  }
  return p;
}

// Builds a header or footer element under exactly the name given, with no check on it, so tests
// can also make near misses such as "Header". If a key is listed twice, the later value wins.
OtherElement region(std::string_view name, std::vector<Element> children = {},
                    std::initializer_list<std::pair<const char*, const char*>> attrs = {}) {
  OtherElement e;
  e.name = std::string(name);
  e.children = std::move(children);
  for (const auto& [k, v] : attrs) {
    e.attrs[k] = v;
  }
  return e;
}

// The result never falls below 1: values below the first page and values that do not parse both
// give page 1. A readable number too large for 32 bits is held at the 32-bit maximum instead,
// which keeps the region off every real page, while falling back to 1 would show it everywhere.
TEST(HfStartPage, ReadsTrimmedUnsignedDecimals) {
  const struct {
    const char* value; // nullptr: attribute missing
    uint32_t page;
  } cases[] = {
      {"2", 2},
      {" 3 ", 3},
      {"+4", 4},
      {"0", 1},
      {"-1", 1},
      {"a", 1},
      {"", 1},
      {"2x", 1},
      {nullptr, 1},
      {"99999999999", 4294967295u},    // past 32 bits: never reached
      {"999999999999999999999999", 1}, // past 64 bits: unreadable
  };
  for (const auto& c : cases) {
    OtherElement header = region("header");
    if (c.value) {
      header.attrs["startPage"] = c.value;
    }
    const std::vector<Element> elements = {header};
    EXPECT_EQ(layout::hf_start_page(elements, "header"), c.page) << (c.value ? c.value : "none");
  }
  // A missing element gives the same answer as a missing attribute, so callers need no separate
  // test for it.
  EXPECT_EQ(layout::hf_start_page({}, "footer"), 1u);
}

// Names are compared with case, so "Header" and its 5 are passed over. Of the two exact matches
// the first decides, giving 2, and the later 3 is ignored.
TEST(HfElement, FirstOfItsNameExactly) {
  const std::vector<Element> elements = {region("Header", {}, {{"startPage", "5"}}),
                                         region("header", {}, {{"startPage", "2"}}),
                                         region("header", {}, {{"startPage", "3"}})};
  EXPECT_EQ(layout::hf_start_page(elements, "header"), 2u);
}

// The offsets used below index this text by character: the first line fills 0 to 15, its line feed
// is 16, and "Alt" starts at 17. So (0, 16) is the whole first line, (17, 9) is "Alt bilgi" and
// (21, 5) is "bilgi".
class HeaderFooter : public ::testing::Test {
protected:
  layout_test::TestFonts fonts;
  std::u32string text = layout_test::chars("Üst bilgi satırı\nAlt bilgi ve sayfa");
  layout::LayoutOptions options;
};

// An absent block and an empty one mean different things. With no paragraph to lay out there is no
// block; one empty paragraph still gives a block with height and a caret place, though nothing is
// drawn.
TEST_F(HeaderFooter, BlocksFromParagraphChildrenOnly) {
  // Missing element, a header holding only a table, one empty paragraph.
  EXPECT_FALSE(layout::build_hf_block({}, text, fonts, "header", kLeft, kRight, options));
  const std::vector<Element> only_table = {region("header", {udf_model::Table{}})};
  EXPECT_FALSE(layout::build_hf_block(only_table, text, fonts, "header", kLeft, kRight, options));
  const std::vector<Element> empty_para = {region("header", {para(0, 0)})};
  const auto block =
      layout::build_hf_block(empty_para, text, fonts, "header", kLeft, kRight, options);
  ASSERT_TRUE(block.has_value());
  EXPECT_TRUE(block->runs.empty());
  ASSERT_EQ(block->anchors.size(), 1u);
  EXPECT_EQ(block->anchors[0].offset, 0u);
  EXPECT_GT(block->height, 0.0f);
  // The table between the paragraphs is skipped without ending the block, so two lines remain. The
  // first glyph still reports offset 0, which shows that a block keeps document offsets; dropping
  // them is left to the copying step.
  const std::vector<Element> mixed = {
      region("header", {para(0, 16), udf_model::Table{}, para(17, 9)})};
  const auto text_block =
      layout::build_hf_block(mixed, text, fonts, "header", kLeft, kRight, options);
  ASSERT_TRUE(text_block.has_value());
  EXPECT_EQ(text_block->line_bottoms.size(), 2u);
  EXPECT_EQ(text_block->runs.front().stored_offset(text_block->runs.front().glyphs.front()), 0u);
}

// Comparing glyph ids stands in for reading the marker text: two markers with the same number
// shape to the same ids, and different digits give different ids.
TEST_F(HeaderFooter, FooterNumberingContinuesUntilAPlainParagraph) {
  // The marker run is the one whose glyphs carry no offset.
  auto markers = [&](const std::vector<Element>& children) {
    const std::vector<Element> elements = {region("footer", children)};
    const auto b = layout::build_hf_block(elements, text, fonts, "footer", kLeft, kRight, options);
    std::vector<std::vector<uint16_t>> out;
    for (const auto& r : b->runs) {
      // Looking at the first glyph is enough, because a marker has a run of its own and does not
      // share one with the paragraph's text.
      if (!r.glyphs.empty() && r.stored_offset(r.glyphs[0]) == layout::kNoOffset) {
        std::vector<uint16_t> ids;
        for (const auto& g : r.glyphs) {
          ids.push_back(g.glyph);
        }
        out.push_back(ids);
      }
    }
    return out;
  };
  const auto continued = markers({para(17, 3, true), para(21, 5, true)});
  ASSERT_EQ(continued.size(), 2u);
  EXPECT_NE(continued[0], continued[1]); // "1." then "2."
  // The one-character paragraph (21, 1) is not numbered, so it resets the count and the third
  // paragraph starts at "1." again.
  const auto restarted = markers({para(17, 3, true), para(21, 1), para(23, 3, true)});
  ASSERT_EQ(restarted.size(), 2u);
  EXPECT_EQ(restarted[0], restarted[1]); // "1." both times
}

// Renders the same header twice, once as the region being edited and once not. Both times the
// drawn content must be the same; only the offsets and caret places may differ.
TEST_F(HeaderFooter, CopiesFromTheStartPageWithOffsetsOnlyWhereEdited) {
  const std::vector<Element> elements = {
      region("header", {para(0, 16), para(40, 0)}, {{"startPage", "2"}})};
  for (const bool active : {false, true}) {
    std::vector<layout::Page> pages(3);
    layout::render_header_footer_content(pages, elements, text, fonts, "header", kLeft, kRight,
                                         20.0f, options, active);
    // The reference block is built with the same inputs but has its own vertical origin. A copy is
    // therefore expected at the block's positions plus the 20 points passed to the rendering call.
    const auto block =
        layout::build_hf_block(elements, text, fonts, "header", kLeft, kRight, options);
    EXPECT_TRUE(pages[0].runs.empty());
    EXPECT_TRUE(pages[0].leads.empty());
    for (std::size_t i = 1; i < 3; ++i) {
      const auto& p = pages[i];
      ASSERT_EQ(p.runs.size(), block->runs.size());
      EXPECT_FLOAT_EQ(p.runs[0].baseline, block->runs[0].baseline + 20.0f);
      // Start page 2 is index 1, the first page with the header. Only that copy can be edited;
      // index 2 shows the same header but must not offer a second place for the same characters.
      const bool editable = active && i == 1;
      for (const auto& r : p.runs) {
        for (const auto& g : r.glyphs) {
          // Compares two truth values: a glyph lacks an offset exactly when its copy is not
          // editable. One check thus covers both directions, for every glyph.
          EXPECT_EQ(p.glyph_offset(r, g) == layout::kNoOffset, !editable) << i;
        }
      }
      EXPECT_EQ(p.anchors.size(), editable ? block->anchors.size() : 0u) << i;
      if (editable) {
        EXPECT_FLOAT_EQ(p.anchors[0].top, block->anchors[0].top + 20.0f);
      }
      // Leads are part of what is drawn, so unlike anchors they must appear on each copy whether
      // or not the region is edited.
      ASSERT_EQ(p.leads.size(), block->leads.size());
      EXPECT_FLOAT_EQ(p.leads[0].baseline, block->leads[0].baseline + 20.0f);
    }
  }
}

// ---- Page numbers ----

TEST(PageNumberSettings, ReadingAndDefaults) {
  // The spec attribute switches numbering on. Other page-number attributes without it give no
  // settings at all, not a set of defaults.
  EXPECT_FALSE(layout::page_number_settings(region("footer", {}, {{"pageNumber-fontFace", "X"}})));
  // A spec that is present but unreadable still switches numbering on, with 2088, which is 8 + 32
  // + 2048. Every other field is absent here and so shows its default.
  const auto d = layout::page_number_settings(region("footer", {}, {{"pageNumber-spec", "auto"}}));
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->spec, 2088u);
  EXPECT_EQ(d->family, "Arial");
  EXPECT_FLOAT_EQ(d->size, 11.0f);
  EXPECT_EQ(d->color.rgb, 0u);
  EXPECT_FALSE(d->bold || d->italic);
  EXPECT_EQ(d->separator, " ");
  EXPECT_EQ(d->start, 1);

  // Each row sets one attribute and looks at one field. Sizes are read strictly: " 9" is refused,
  // as is 1e39, which does not fit a float. The start number is trimmed, so " 5 " gives 5, and is
  // clamped to 999999 either way. Colours are signed decimals of which the low 24 bits count:
  // -65536 is 0xFFFF0000, hence 0xFF0000.
  const struct {
    const char* key;
    const char* value;
    std::function<bool(const layout::PageNumberSettings&)> check;
  } cases[] = {
      {"pageNumber-spec", "BSP32_72", [](auto& s) { return s.spec == 72u; }},
      {"pageNumber-fontFace", "", [](auto& s) { return s.family.empty(); }},
      {"pageNumber-fontSize", "9.5", [](auto& s) { return s.size == 9.5f; }},
      {"pageNumber-fontSize", " 9", [](auto& s) { return s.size == 11.0f; }},
      {"pageNumber-fontSize", "inf", [](auto& s) { return s.size == 11.0f; }},
      {"pageNumber-fontSize", "NaN", [](auto& s) { return s.size == 11.0f; }},
      {"pageNumber-fontSize", "1e39", [](auto& s) { return s.size == 11.0f; }},
      {"pageNumber-fontSize", "-4", [](auto& s) { return s.size == 11.0f; }},
      {"pageNumber-color", "-65536", [](auto& s) { return s.color.rgb == 0xFF0000u; }},
      {"pageNumber-color", "-16777216", [](auto& s) { return s.color.rgb == 0u; }},
      {"pageNumber-color", "255", [](auto& s) { return s.color.rgb == 0x0000FFu; }},
      {"pageNumber-color", "abc", [](auto& s) { return s.color.rgb == 0u; }},
      {"pageNumber-fontBold", "true", [](auto& s) { return s.bold; }},
      {"pageNumber-fontBold", "True", [](auto& s) { return !s.bold; }},
      {"pageNumber-fontItalic", "true", [](auto& s) { return s.italic; }},
      {"pageNumber-seperator", "", [](auto& s) { return s.separator == " "; }},
      {"pageNumber-seperator", " / ", [](auto& s) { return s.separator == " / "; }},
      {"pageNumber-pageStartNumStr", " 5 ", [](auto& s) { return s.start == 5; }},
      {"pageNumber-pageStartNumStr", "-3", [](auto& s) { return s.start == -3; }},
      {"pageNumber-pageStartNumStr", "2000000", [](auto& s) { return s.start == 999999; }},
      {"pageNumber-pageStartNumStr", "-2000000", [](auto& s) { return s.start == -999999; }},
      {"pageNumber-pageStartNumStr", "x", [](auto& s) { return s.start == 1; }},
  };
  for (const auto& c : cases) {
    // The valid spec is needed for settings to exist at all. The row's own attribute is set
    // afterwards, so the spec row replaces this value.
    OtherElement f = region("footer", {}, {{"pageNumber-spec", "BSP32_2088"}});
    f.attrs[c.key] = c.value;
    const auto s = layout::page_number_settings(f);
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(c.check(*s)) << c.key << " = '" << c.value << "'";
  }
}

// The second number is the number of the last page, not the page count: three pages from 5 give "5
// 7". It appears only with 2048 set. With 4096 the first page has no text but is still counted, so
// the next reads "2 3"; 8192 drops the text only when there is a single page. Numbering may pass
// the limit on the start value, as 999999 is followed by 1000000.
TEST(PageNumberText, TableOfSettings) {
  struct Case {
    uint32_t spec;
    int64_t start;
    const char* fore;
    const char* after;
    const char* separator;
    std::size_t pages;
    // One entry per page, so its length must equal `pages`. An empty optional means the page gets
    // no number, which differs from an empty text.
    std::vector<std::optional<std::string>> texts;
  };
  const std::optional<std::string> none;
  const Case cases[] = {
      {2088, 1, "", "", " ", 3, {"1 3", "2 3", "3 3"}},
      {40, 1, "", "", " ", 3, {"1", "2", "3"}},
      {2088, 5, "", "", " ", 3, {"5 7", "6 7", "7 7"}},
      {2088, -3, "", "", " ", 3, {"-3 -1", "-2 -1", "-1 -1"}},
      {2088, 999999, "", "", " ", 2, {"999999 1000000", "1000000 1000000"}},
      {2088 | 4096, 1, "", "", " ", 3, {none, "2 3", "3 3"}},
      {40 | 8192, 1, "", "", " ", 1, {none}},
      {40 | 8192, 1, "", "", " ", 2, {"1", "2"}},
      {2088, 1, "Sayfa ", ".", " / ", 2, {"Sayfa 1 / 2.", "Sayfa 2 / 2."}},
      {40, 1, "- ", " -", " / ", 1, {"- 1 -"}},
  };
  for (const auto& c : cases) {
    layout::PageNumberSettings s;
    s.spec = c.spec;
    s.start = c.start;
    s.fore = c.fore;
    s.after = c.after;
    s.separator = c.separator;
    for (std::size_t i = 0; i < c.pages; ++i) {
      EXPECT_EQ(layout::page_number_text(s, i, c.pages), c.texts[i])
          << "spec " << c.spec << " page " << i;
    }
  }
}

class PageNumbers : public ::testing::Test {
protected:
  layout_test::TestFonts fonts;

  // The pages start blank and the footer has no paragraphs, so any run found on a page afterwards
  // is its page number.
  std::vector<layout::Page> number(std::size_t page_count,
                                   std::initializer_list<std::pair<const char*, const char*>> a) {
    std::vector<layout::Page> pages(page_count);
    const std::vector<Element> elements = {region("footer", {}, a)};
    layout::add_page_numbers(pages, elements, fonts, kLeft, kRight, kA4H, 20.0f);
    return pages;
  }

  // The sum of the advances, which is the width that alignment has to work with; the ink of the
  // glyphs plays no part.
  float width_of(const layout::GlyphRun& r) {
    float w = 0;
    for (const auto& g : r.glyphs) {
      w += g.advance;
    }
    return w;
  }
};

// The baseline is measured up from the bottom edge: 841.89 - 20 = 821.89.
TEST_F(PageNumbers, DefaultsOnThreePages) {
  const auto pages = number(3, {{"pageNumber-spec", "BSP32_2088"}});
  const font::Font& arial = fonts.resolve("Arial", false, false);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(pages[i].runs.size(), 1u);
    const auto& r = pages[i].runs[0];
    EXPECT_EQ(r.family, "Arial");
    EXPECT_FLOAT_EQ(r.size, 11.0f);
    EXPECT_EQ(r.color.rgb, 0u);
    EXPECT_EQ(r.background.rgb, 0xFFFFFFu);
    EXPECT_FLOAT_EQ(r.baseline, 821.89f);
    const auto shaped = shape::shape_run(arial, std::to_string(i + 1) + " 3");
    ASSERT_EQ(r.glyphs.size(), shaped.size());
    float x = r.glyphs[0].x;
    for (std::size_t k = 0; k < shaped.size(); ++k) {
      EXPECT_EQ(r.glyphs[k].glyph, shaped[k].glyph);
      // A page number is not text of the document, so its glyphs must not claim a character
      // position.
      EXPECT_EQ(r.glyphs[k].offset, layout::kNoGlyphOffset);
      // Shaping gives advances in font units, so they are scaled by size over units per em. The
      // running `x` then checks that each glyph starts where the one before it ended.
      EXPECT_FLOAT_EQ(r.glyphs[k].advance, static_cast<float>(shaped[k].advance) * 11.0f /
                                               static_cast<float>(arial.units_per_em));
      EXPECT_FLOAT_EQ(r.glyphs[k].x, x);
      x += r.glyphs[k].advance;
    }
    EXPECT_NEAR(r.glyphs[0].x, kLeft + (kRight - kLeft - width_of(r)) / 2.0f, 1e-3f);
  }
}

// Shows how the alignment bits rank: 24 is 8 + 16 and goes left, 72 is 8 + 64 and goes right, and
// 88 has both 16 and 64, where right wins. With none of them, as in 8, the number is centred.
// Right alignment stops one point short of the edge.
TEST_F(PageNumbers, AlignmentOnA4) {
  const struct {
    const char* spec;
    int align; // -1 left, 0 centre, 1 right
  } cases[] = {{"BSP32_24", -1}, {"BSP32_40", 0}, {"BSP32_72", 1}, {"BSP32_88", 1}, {"BSP32_8", 0}};
  for (const auto& c : cases) {
    const auto pages = number(1, {{"pageNumber-spec", c.spec}});
    ASSERT_EQ(pages[0].runs.size(), 1u) << c.spec;
    const auto& r = pages[0].runs[0];
    const float w = width_of(r);
    const float want = c.align < 0   ? kLeft
                       : c.align > 0 ? kRight - w - 1.0f
                                     : kLeft + (kRight - kLeft - w) / 2.0f;
    EXPECT_NEAR(r.glyphs[0].x, want, 1e-3f) << c.spec;
  }
  // The arithmetic of the A4 figures for a number 20 points wide.
  EXPECT_NEAR(kLeft + (kRight - kLeft - 20.0f) / 2.0f, 287.64f, 1e-3f);
  EXPECT_NEAR(kRight - 20.0f - 1.0f, 531.76f, 1e-3f);
}

TEST_F(PageNumbers, StyleAndHiding) {
  auto pages = number(2, {{"pageNumber-spec", "BSP32_6152"}, // 8 | 32 | 2048 | 4096
                          {"pageNumber-fontFace", "Courier New"},
                          {"pageNumber-fontSize", "14"},
                          {"pageNumber-fontBold", "true"},
                          {"pageNumber-color", "-65536"}});
  EXPECT_TRUE(pages[0].runs.empty());
  ASSERT_EQ(pages[1].runs.size(), 1u);
  const auto& r = pages[1].runs[0];
  EXPECT_EQ(r.family, "Courier New");
  EXPECT_TRUE(r.bold);
  EXPECT_FALSE(r.italic);
  EXPECT_FLOAT_EQ(r.size, 14.0f);
  EXPECT_EQ(r.color.rgb, 0xFF0000u);
  EXPECT_EQ(r.glyphs.size(), 3u); // "2 2"
  // These checks look at the latest font request, so they have to come before the next calls to
  // number(), which may add requests.
  EXPECT_FALSE(fonts.requests().empty());
  EXPECT_EQ(fonts.requests().back().family, "Courier New");
  EXPECT_TRUE(fonts.requests().back().bold);

  // 8232 is 8192 + 32 + 8, so a one-page document shows no number.
  EXPECT_TRUE(number(1, {{"pageNumber-spec", "BSP32_8232"}})[0].runs.empty()); // hide single
  // No footer, or a footer without "pageNumber-spec": no numbers.
  std::vector<layout::Page> plain(2);
  layout::add_page_numbers(plain, {}, fonts, kLeft, kRight, kA4H, 20.0f);
  EXPECT_TRUE(plain[0].runs.empty());
  EXPECT_TRUE(number(2, {{"pageNumber-fontSize", "12"}})[0].runs.empty());
}

// The largest sizes lie just under the float maximum of about 3.4e38, where scaling an advance or
// adding up a width can overflow to infinity, and centring would then spread it to every x. Only
// glyphs that exist are checked, so a page left without a number passes too.
TEST_F(PageNumbers, HugeSizesStayOnFinitePositions) {
  for (const char* size : {"3e38", "3.4e38", "1e30", "0"}) {
    const auto pages =
        number(2, {{"pageNumber-spec", "BSP32_2088"}, {"pageNumber-fontSize", size}});
    for (const auto& p : pages) {
      for (const auto& r : p.runs) {
        for (const auto& g : r.glyphs) {
          EXPECT_TRUE(std::isfinite(g.x) && std::isfinite(g.advance)) << size;
        }
      }
    }
  }
}

} // namespace
