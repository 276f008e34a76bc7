// Whole documents through the driver with the test fonts: page geometry,
// header and footer limits, the offset bookkeeping of the body walk, page
// breaks without blank pages, indents at the page edges, list numbering,
// style resolution on a copy, the page background and hostile values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/utf.h"
#include "font/font.h"
#include "layout/document.h"
#include "layout/header_footer.h"
#include "layout/line_cache.h"
#include "layout/tests/engine_fixtures.h"
#include "layout/tests/test_fonts.h"
#include "udf-model/attr_keys.h"
#include "udf-model/page_number.h"

namespace {

using layout_test::add_paragraph;
using layout_test::add_run;
using udf_model::Document;
using udf_model::Element;
using udf_model::OtherElement;
using udf_model::ParagraphStyle;

constexpr float kA4W = 595.28f, kA4H = 841.89f, kM = 42.52f;

OtherElement other(std::string name, std::vector<Element> children = {}) {
  OtherElement o;
  o.name = std::move(name);
  o.children = std::move(children);
  return o;
}

class DocumentTest : public ::testing::Test {
protected:
  DocumentTest() { doc.styles = Document::base_styles(); }

  layout::LayoutResult lay(const layout::LayoutOptions& options = plain_options()) {
    return layout::layout_document_with(doc, fonts, options);
  }
  static layout::LayoutOptions plain_options() {
    layout::LayoutOptions o;
    o.verification_footer = false;
    return o;
  }
  void para(std::string_view text, ParagraphStyle ps = {}) {
    doc.elements.push_back(add_paragraph(doc, text, std::move(ps)));
  }
  static const layout::PlacedGlyph& first_glyph(const layout::Page& page) {
    for (const auto& r : page.runs) {
      for (const auto& g : r.glyphs) {
        if (g.offset != layout::kNoGlyphOffset) {
          return g;
        }
      }
    }
    static const layout::PlacedGlyph none{-1, 0, 0, 0};
    return none;
  }

  layout_test::TestFonts fonts;
  Document doc;
};

TEST(PageGeometryTest, PaperSizesAndOrientation) {
  struct Case {
    uint8_t media, orientation;
    float w, h;
  };
  const Case cases[] = {{1, 1, kA4W, kA4H},      {42, 1, kA4W, kA4H},     {255, 1, kA4W, kA4H},
                        {3, 0, 792.0f, 612.0f},  {0, 1, 279.0f, 540.0f},  {9, 7, 311.81f, 623.62f},
                        {5, 0, 1008.0f, 612.0f}, {2, 1, 419.53f, 595.28f}};
  for (const Case& c : cases) {
    udf_model::PageFormat f;
    f.media_size = c.media;
    f.orientation = c.orientation;
    const layout::PageGeometry g = layout::page_geometry(f);
    EXPECT_EQ(g.width, c.w) << int(c.media);
    EXPECT_EQ(g.height, c.h) << int(c.media);
  }
}

TEST(PageGeometryTest, LandscapeTurnsTheMarginsAndNonFiniteMarginsAreAbsent) {
  udf_model::PageFormat f;
  f.orientation = 0;
  f.left_margin = 10;
  f.right_margin = 20;
  f.top_margin = 30;
  f.bottom_margin = 40;
  layout::PageGeometry g = layout::page_geometry(f);
  EXPECT_EQ(g.left, 40);
  EXPECT_EQ(g.right, 30);
  EXPECT_EQ(g.top, 10);
  EXPECT_EQ(g.bottom, 20);
  f.orientation = 1;
  f.left_margin = 1e300; // finite in 64 bits, infinite in 32
  f.top_margin = std::numeric_limits<double>::quiet_NaN();
  g = layout::page_geometry(f);
  EXPECT_EQ(g.left, kM);
  EXPECT_EQ(g.top, kM);
  EXPECT_EQ(g.right, 20);
}

TEST_F(DocumentTest, EmptyDocumentIsOneEmptyPage) {
  const auto r = lay();
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_TRUE(r.pages[0].runs.empty());
  EXPECT_TRUE(r.pages[0].anchors.empty());
  EXPECT_EQ(r.page_width, kA4W);
  EXPECT_EQ(r.body_top, kM);
  EXPECT_FLOAT_EQ(r.body_bottom, kA4H - kM);
  EXPECT_FALSE(r.watermark);
  EXPECT_EQ(r.watermark_opacity, 0.02f);
}

TEST_F(DocumentTest, OneEmptyParagraphGivesTheCaretAPlaceAtZero) {
  para("");
  const auto r = lay();
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_TRUE(r.pages[0].runs.empty());
  EXPECT_TRUE(r.pages[0].leads.empty());
  ASSERT_EQ(r.pages[0].anchors.size(), 1u);
  EXPECT_EQ(r.pages[0].offset_of(r.pages[0].anchors[0].offset), 0u);
  EXPECT_EQ(r.pages[0].anchors[0].top, kM);
}

TEST_F(DocumentTest, BodyWalkOffsets) {
  // Five empty paragraphs: the sixth (empty) starts at 5.
  for (int i = 0; i < 5; ++i) {
    para("");
  }
  para("");
  // A paragraph whose run covers 10..20 while the offset is 6 starts at 10.
  doc.text = std::string(10, 'x');
  udf_model::Paragraph covered;
  covered.inlines.push_back(add_run(doc, "abcdefghij"));
  doc.elements.push_back(covered);
  para(""); // at 20
  // An all-empty table of four cells: 21 -> 25.
  udf_model::Table t;
  t.rows.resize(2);
  for (auto& row : t.rows) {
    row.cells.resize(2);
    for (auto& c : row.cells) {
      c.elements.push_back(udf_model::Paragraph{});
    }
  }
  doc.elements.push_back(t);
  para(""); // at 25
  const auto r = lay();
  std::vector<std::size_t> offsets;
  for (const auto& a : r.pages[0].anchors) {
    offsets.push_back(r.pages[0].offset_of(a.offset));
  }
  // Cell anchors of the table come in between; the body ones are these.
  EXPECT_EQ(offsets.front(), 0u);
  EXPECT_EQ(offsets[5], 5u);
  EXPECT_EQ(
      r.pages[0].glyph_offset(r.pages[0].runs.front(), r.pages[0].runs.front().glyphs.front()),
      10u);
  EXPECT_NE(std::find(offsets.begin(), offsets.end(), 20u), offsets.end());
  EXPECT_EQ(offsets.back(), 25u);
}

// A header or footer owns the line feeds of its paragraphs, none when it has
// none (page numbers alone); another kept element without children owns no
// character, a page break its line feed. The empty paragraphs after them
// start where the editor puts them.
TEST_F(DocumentTest, KeptElementsOwnTheCharactersTheEditorGivesThem) {
  doc.elements.push_back(other(std::string(udf_model::kHeaderName)));
  para(""); // 0
  doc.elements.push_back(other("x"));
  para(""); // 1
  doc.text += "\n";
  doc.elements.push_back(other(std::string(udf_model::kPageBreakName))); // 2
  para("");                                                              // 3
  OtherElement footer = other(std::string(udf_model::kFooterName));
  footer.attrs.emplace(udf_model::kPageNumberSpecKey,
                       udf_model::page_number::format(udf_model::page_number::kFallback));
  doc.elements.push_back(std::move(footer));
  const auto r = lay();
  std::vector<std::size_t> offsets;
  for (const auto& page : r.pages) {
    for (const auto& a : page.anchors) {
      offsets.push_back(page.offset_of(a.offset));
    }
  }
  EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 1, 3}));
}

TEST_F(DocumentTest, PageBreaksNeverMakeBlankPages) {
  struct Case {
    std::vector<const char*> seq; // "p" paragraph, anything else an Other element
    std::size_t pages;
  };
  const Case cases[] = {
      {{"page-break", "p"}, 1},                    // at the top of an empty page
      {{"p", "page-break", "page-break", "p"}, 2}, // twice in a row
      {{"p", "page-break"}, 2},                    // last: an empty last page
      {{"p", "Page-Break", "p"}, 1},               // other letter case: nothing
      {{"p", "pagebreak", "p", "page-break", "p"}, 2},
  };
  for (const Case& c : cases) {
    doc.elements.clear();
    for (const char* e : c.seq) {
      if (std::string_view(e) == "p") {
        para("Metin");
      } else {
        doc.elements.push_back(other(e));
      }
    }
    EXPECT_EQ(lay().pages.size(), c.pages) << c.seq.size();
  }
  doc.elements.clear();
  ParagraphStyle ps;
  ps.page_break_before = true;
  para("Bir", ps); // first paragraph: no blank first page
  para("İki", ps);
  EXPECT_EQ(lay().pages.size(), 2u);
}

TEST_F(DocumentTest, LinesFillThePageThenMoveOn) {
  for (int i = 0; i < 60; ++i) {
    para("Satır");
  }
  const auto r = lay();
  ASSERT_GE(r.pages.size(), 2u);
  for (const auto& page : r.pages) {
    for (const auto& lead : page.leads) {
      EXPECT_LE(lead.baseline, r.body_bottom);
    }
  }
  // The second page starts at the body top again: same first baseline.
  EXPECT_FLOAT_EQ(r.pages[1].leads[0].baseline, r.pages[0].leads[0].baseline);
}

TEST_F(DocumentTest, IndentsStayOnThePage) {
  struct Case {
    float left, first;
    bool bulleted;
    float x; // first glyph x
  };
  const Case cases[] = {
      {-100, 0, false, 0.0f},          // into the margin up to the edge
      {10000, 0, false, kM + 438.24f}, // held at the indent limit
      {0, -1000, false, 0.0f},         // negative first-line indent
      {20, -1000, true, kM + 20},      // lists never start left of their indent
  };
  for (const Case& c : cases) {
    doc.elements.clear();
    ParagraphStyle ps;
    ps.left_indent = c.left;
    ps.first_line_indent = c.first;
    ps.bulleted = c.bulleted;
    para("Karar", ps);
    const auto r = lay();
    const auto& g = first_glyph(r.pages[0]);
    if (c.bulleted) {
      EXPECT_GE(g.x, c.x);
    } else {
      EXPECT_NEAR(g.x, c.x, 1e-3) << c.left << " " << c.first;
    }
  }
}

TEST_F(DocumentTest, NumberingRestartsAfterAnyOtherBlock) {
  const font::Font& serif = fonts.resolve("Times New Roman", false, false);
  const uint16_t one = serif.glyph_for_char(U'1').value_or(0);
  const uint16_t two = serif.glyph_for_char(U'2').value_or(0);
  ParagraphStyle numbered;
  numbered.numbered = true;
  ParagraphStyle bulleted;
  bulleted.bulleted = true;
  struct Case {
    const char* between;
    uint16_t second;
  };
  for (const Case c : {Case{"", two}, Case{"page-break", one}, Case{"x", one}, Case{"bullet", one},
                       Case{"table", one}}) {
    doc.elements.clear();
    para("Bir", numbered);
    const std::string_view b = c.between;
    if (b == "bullet") {
      para("Madde", bulleted);
    } else if (b == "table") {
      udf_model::Table t;
      t.rows.resize(1);
      t.rows[0].cells.resize(1);
      doc.elements.push_back(t);
    } else if (!b.empty()) {
      doc.elements.push_back(other(std::string(b)));
    }
    para("İki", numbered);
    const auto r = lay();
    // The marker runs are those whose glyphs carry no offset.
    std::vector<uint16_t> firsts;
    for (const auto& page : r.pages) {
      for (const auto& run : page.runs) {
        if (!run.glyphs.empty() && run.glyphs[0].offset == layout::kNoGlyphOffset &&
            run.glyphs[0].glyph != serif.glyph_for_char(U'\u2022').value_or(0xFFFF)) {
          firsts.push_back(run.glyphs[0].glyph);
        }
      }
    }
    ASSERT_EQ(firsts.size(), 2u) << c.between;
    EXPECT_EQ(firsts[0], one);
    EXPECT_EQ(firsts[1], c.second) << c.between;
  }
}

// An item inserted at the head of a long numbered list gives every later
// item a new number: their lines are kept and only their markers made
// afresh, unless the new marker moves the first line (an indent too narrow
// for "10." where "9." stood); either way the layout is a fresh one's.
TEST_F(DocumentTest, RenumberedListItemsKeepTheirLinesUnlessTheMarkerMovesThem) {
  struct Case {
    const char* name;
    float left_indent;
    bool all_kept; // only the inserted item is broken
  };
  for (const Case c : {Case{"wide indent", 36.0f, true}, Case{"narrow indent", 4.0f, false}}) {
    SCOPED_TRACE(c.name);
    ParagraphStyle numbered;
    numbered.numbered = true;
    numbered.left_indent = c.left_indent;
    const auto list = [&](bool inserted) {
      doc.elements.clear();
      doc.text.clear();
      if (inserted) {
        para("Yeni eklenen madde.", numbered);
      }
      for (int i = 0; i < 120; ++i) {
        para("Madde " + std::to_string(i) +
                 ": davacı vekili dilekçesinde müvekkilinin alacağının faiziyle birlikte "
                 "ödenmesine karar verilmesini istedi.",
             numbered);
      }
    };
    list(false);
    layout::LineCache cache;
    layout::layout_document_with(doc, fonts, plain_options(), &cache);
    std::set<const layout::CachedParagraph*> before;
    for (const auto& [key, entry] : cache.entries()) {
      before.insert(&entry);
    }
    list(true);
    const layout::LayoutResult kept =
        layout::layout_document_with(doc, fonts, plain_options(), &cache);
    EXPECT_EQ(layout_test::dump_layout(kept), layout_test::dump_layout(lay()));
    std::size_t made = 0;
    for (const auto& [key, entry] : cache.entries()) {
      made += before.contains(&entry) ? 0 : 1;
    }
    if (c.all_kept) {
      EXPECT_EQ(made, 1u);
    } else {
      EXPECT_GT(made, 1u);
      EXPECT_LT(made, 10u);
    }
  }
}

TEST_F(DocumentTest, StylesAreResolvedOnACopyFromThreeNamedStyles) {
  // "hvl-default" asks for 20 points; with only the two base styles nothing
  // is resolved and the run keeps its 12.
  doc.styles[1].attrs["size"] = "20";
  para("Metin");
  const Document before = doc;
  EXPECT_EQ(lay().pages[0].runs[0].size, 12.0f);
  udf_model::NamedStyle extra;
  extra.name = "baslik";
  doc.styles.push_back(extra);
  const Document with_three = doc;
  EXPECT_EQ(lay().pages[0].runs[0].size, 20.0f);
  EXPECT_EQ(doc, with_three); // the caller's document is unchanged
  EXPECT_NE(before, with_three);
}

TEST_F(DocumentTest, HeaderAndFooterLimits) {
  ParagraphStyle ps;
  std::vector<Element> lines;
  for (int i = 0; i < 4; ++i) {
    lines.push_back(add_paragraph(doc, "Üst bilgi", ps));
  }
  doc.elements.push_back(other("header", lines));
  doc.elements.push_back(other("footer", lines));
  para("Gövde");
  const auto header = layout::build_hf_block(doc.elements, base::decode_utf8_lossy(doc.text), fonts,
                                             "header", kM, kA4W - kM, {});
  ASSERT_TRUE(header);
  const auto r = lay();
  EXPECT_FLOAT_EQ(r.body_top, std::fmax(header->height + 20.0f, kM));
  const float footer_top = kA4H - 20.0f - header->height;
  EXPECT_FLOAT_EQ(r.body_bottom, std::fmin(kA4H - kM, footer_top - 6.0f));
  // The first body line starts at the body top under the header.
  EXPECT_GT(r.pages[0].leads[0].baseline, r.body_top);
  EXPECT_LT(r.pages[0].leads[0].baseline, r.body_top + 20.0f);
}

TEST_F(DocumentTest, A4HeaderAndFooterLimitsTable) {
  // Blocks of one 12-point line (14 high) below a space above: a header 30
  // high, a footer 50 high, with the offsets 20 and margins 42.52.
  struct Case {
    float header_space, footer_space; // < 0: no such block
    float body_top, body_bottom;
  };
  const Case cases[] = {
      {16, 36, 50.0f, 765.89f}, {-1, -1, kM, 799.37f}, {0, -1, kM, 799.37f}, // 14 + 20 < 42.52
      {16, 0, 50.0f, 799.37f},  // footer top 807.89: the margin is lower
      {16, 2000, 50.0f, 51.0f}, // a footer taller than the page
  };
  for (const Case& c : cases) {
    doc = Document{};
    doc.styles = Document::base_styles();
    for (auto [name, space] : {std::pair{"header", c.header_space}, {"footer", c.footer_space}}) {
      if (space < 0) {
        continue;
      }
      ParagraphStyle ps;
      ps.space_above = space;
      doc.elements.push_back(other(name, {add_paragraph(doc, "Bilgi", ps)}));
    }
    para("Gövde");
    const auto r = lay();
    EXPECT_FLOAT_EQ(r.body_top, c.body_top) << c.header_space << " " << c.footer_space;
    EXPECT_FLOAT_EQ(r.body_bottom, c.body_bottom) << c.header_space << " " << c.footer_space;
  }
}

TEST_F(DocumentTest, HeaderFromPageTwoLeavesPageOneAtTheTopMargin) {
  ParagraphStyle ps;
  std::vector<Element> lines;
  for (int i = 0; i < 4; ++i) {
    lines.push_back(add_paragraph(doc, "Üst bilgi", ps));
  }
  OtherElement header = other("header", lines);
  header.attrs["startPage"] = "2";
  doc.elements.push_back(header);
  para("Gövde");
  const auto r = lay();
  EXPECT_GT(r.body_top, kM + 20.0f);
  EXPECT_LT(r.pages[0].leads[0].baseline, kM + 20.0f);
}

TEST_F(DocumentTest, PageBackground) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> attrs;
    bool present, is_data;
    float x, w;
  };
  const Case cases[] = {
      {{{"bgImageData", "AAAA"}, {"bgImageLeftMargin", "  12.5  "}},
       true,
       true,
       12.5f,
       kA4W - 12.5f},
      {{{"bgImageSource", "   "}, {"bgImageData", " QUJD "}}, true, true, 0, kA4W},
      {{{"bgImageSource", "kaynak"}, {"bgImageData", "QUJD"}}, true, false, 0, kA4W},
      {{{"bgImageData", "QUJD"}, {"bgImageRigtMargin", "594.28"}}, false, false, 0, 0},
      {{{"bgImageData", "QUJD"}, {"bgImageLeftMargin", "inf"}}, true, true, 0, kA4W},
      {{{"bgImageData", ""}}, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    udf_model::AttrMap attrs;
    for (auto [k, v] : c.attrs) {
      attrs[k] = v;
    }
    doc.page.bg_image = attrs;
    const auto r = lay();
    const auto& bg = r.pages[0].background;
    ASSERT_EQ(bg.has_value(), c.present) << c.attrs.size();
    if (!bg) {
      continue;
    }
    EXPECT_FLOAT_EQ(bg->x, c.x);
    EXPECT_FLOAT_EQ(bg->w, c.w);
    const auto* data = std::get_if<layout::BackgroundData>(&bg->source);
    EXPECT_EQ(data != nullptr, c.is_data);
    if (data) {
      EXPECT_EQ(data->data.view().find(' '), std::string_view::npos);
    }
  }
}

TEST_F(DocumentTest, HostileValuesFinishWithFiniteGeometry) {
  udf_model::CharStyle huge;
  huge.size = 3e38f;
  ParagraphStyle ps;
  ps.alignment = 1;
  doc.elements.push_back(add_paragraph(doc, "büyük metin burada", ps, huge));
  ParagraphStyle spaced;
  spaced.space_above = 3e38f;
  spaced.line_spacing = -50;
  para("aralık", spaced);
  para("son");
  doc.page.left_margin = 1e300;
  doc.page.header_offset = -1e300;
  const auto r = lay();
  // Each giant glyph is a line of its own on a page of its own (the lines
  // are taller than any page); no more pages than that.
  EXPECT_LE(r.pages.size(), 16u + 3u);
  for (const auto& page : r.pages) {
    for (const auto& run : page.runs) {
      EXPECT_FALSE(std::isnan(run.baseline));
      for (const auto& g : run.glyphs) {
        EXPECT_FALSE(std::isnan(g.x));
      }
    }
  }
}

} // namespace

namespace {

// The first `n` pages of a result, the rest of it as it was.
layout::LayoutResult first_pages(layout::LayoutResult result, std::size_t n) {
  result.pages.resize(std::min(n, result.pages.size()));
  return result;
}

// A document of many pages with everything the finishing passes add to a
// page: a header, a footer with page numbers of the given format, a table
// across a page end, a page break, the verification footer and a background.
Document finished_pages_document(const char* number_spec) {
  Document doc = layout_test::generated_document(11, 150);
  std::vector<Element> body = std::move(doc.elements);
  doc.elements.clear();
  doc.elements.push_back(other("header", {add_paragraph(doc, "T.C. ANKARA MAHKEMESİ")}));
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (i == 20) {
      doc.elements.push_back(layout_test::numbered_table(doc, 50));
    }
    if (i == 60) {
      doc.elements.push_back(other(std::string(udf_model::kPageBreakName)));
    }
    doc.elements.push_back(std::move(body[i]));
  }
  OtherElement footer = other("footer", {add_paragraph(doc, "Sayfa altı")});
  if (number_spec != nullptr) {
    footer.attrs["pageNumber-spec"] = number_spec;
    footer.attrs["pageNumber-foreStr"] = "Sayfa ";
  }
  doc.elements.push_back(std::move(footer));
  doc.raw_extras.push_back(udf_model::SharedText("<webID id=\"Ab12 Cd34\"/>"));
  udf_model::AttrMap bg;
  bg["bgImageData"] = "QUJD";
  doc.page.bg_image = bg;
  return doc;
}

// The head of a layout is the whole layout's first pages byte for byte, and
// the whole layout made afterwards with the head's cache is the whole layout
// and uses every line layout the head made; where a page reads the page
// count, or the document ends within the head, the head is the whole layout.
TEST(HeadLayout, IsTheWholeLayoutsFirstPagesAndTheRestCompletesIt) {
  using udf_model::page_number::kAlignCenter;
  using udf_model::page_number::kHideSinglePage;
  using udf_model::page_number::kTwoPart;
  using udf_model::page_number::kWrittenBit;
  const std::string plain_numbers = udf_model::page_number::format(kWrittenBit | kAlignCenter);
  const std::string with_total =
      udf_model::page_number::format(kWrittenBit | kAlignCenter | kTwoPart);
  const std::string hidden_single =
      udf_model::page_number::format(kWrittenBit | kAlignCenter | kHideSinglePage);
  struct Case {
    const char* name;
    Document doc;
    bool whole;              // the head is the whole layout
    bool text_ahead = false; // text no element of the head reads follows
  };
  Document short_doc = Document::blank();
  short_doc.elements.clear();
  short_doc.elements.push_back(add_paragraph(short_doc, "Tek sayfalık dilekçe."));
  // An early paragraph reading past the text's end (as a stranger's file
  // may): its head decodes all of the text, and lays out as the whole does.
  Document reads_past = layout_test::generated_document(7, 300);
  for (udf_model::Element& e : reads_past.elements) {
    if (auto* p = e.paragraph(); p != nullptr && !p->inlines.empty() && p->inlines[0].run()) {
      udf_model::Run& run = *p->inlines[0].run();
      run.start = static_cast<udf_model::Offset>(reads_past.text.size() + 50);
      run.length = 5;
      break;
    }
  }
  Case cases[] = {
      {"running text", layout_test::generated_document(7, 300), false, true},
      {"a paragraph reading past the end", std::move(reads_past), false},
      {"finished pages", finished_pages_document(plain_numbers.c_str()), false},
      {"no page numbers", finished_pages_document(nullptr), false},
      {"page total", finished_pages_document(with_total.c_str()), true},
      {"none on a single page", finished_pages_document(hidden_single.c_str()), true},
      {"one page", std::move(short_doc), true},
  };
  layout_test::TestFonts fonts;
  layout::LayoutOptions options;
  options.verification_footer = true;
  for (Case& c : cases) {
    const layout::LayoutResult full = layout::layout_document_with(c.doc, fonts, options);
    const std::string full_dump = layout_test::dump_layout(full);
    if (!c.whole) {
      ASSERT_GT(full.pages.size(), 4u) << c.name;
    }
    for (const std::size_t n : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(c.name) + ", head of " + std::to_string(n));
      layout::LineCache cache;
      const layout::HeadLayout head = layout::layout_document_head(c.doc, fonts, options, cache, n);
      EXPECT_EQ(head.whole, c.whole);
      // A head decodes the text its pages read (with the header and footer,
      // whose text comes last in the finished pages); one that is the whole
      // layout leaves all of it decoded, for the edits that take it apart.
      if (c.text_ahead) {
        EXPECT_TRUE(cache.decoded().partial());
        EXPECT_LT(cache.decoded().size(), c.doc.text.size() / 2);
      }
      EXPECT_TRUE(!head.whole || !cache.decoded().partial());
      if (head.whole) {
        EXPECT_EQ(layout_test::dump_layout(head.layout), full_dump);
      } else {
        ASSERT_EQ(head.layout.pages.size(), n);
        EXPECT_EQ(layout_test::dump_layout(head.layout),
                  layout_test::dump_layout(first_pages(full, n)));
      }
      std::vector<const layout::CachedParagraph*> made;
      for (const auto& [key, entry] : cache.entries()) {
        made.push_back(&entry);
      }
      ASSERT_FALSE(made.empty());
      const layout::LayoutResult rest = layout::layout_document_with(c.doc, fonts, options, &cache);
      EXPECT_EQ(layout_test::dump_layout(rest), full_dump);
      // Compared by address: an entry the rest dropped is never read.
      std::map<const layout::CachedParagraph*, uint64_t> used;
      uint64_t last = 0;
      for (const auto& [key, entry] : cache.entries()) {
        used[&entry] = entry.used;
        last = std::max(last, entry.used);
      }
      for (const layout::CachedParagraph* entry : made) {
        const auto it = used.find(entry);
        EXPECT_TRUE(it != used.end() && it->second == last)
            << "a line layout of the head was not used again";
      }
    }
  }
}

} // namespace
