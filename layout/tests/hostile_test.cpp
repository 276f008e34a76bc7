// Hostile content.xml read and laid out whole: a billion-column cell span,
// "inf" widths and border widths, a 3e38-point font, blocks nested as deep
// as the reader allows, margins beyond single precision. Each must give a
// finished layout of a few pages with no NaN coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "layout/document.h"
#include "layout/tests/test_fonts.h"
#include "udf-io/parse.h"
#include "udf-model/limits.h"

namespace {

std::string content_xml(const std::string& text, const std::string& blocks,
                        const std::string& page = "") {
  return "<template format_id=\"1.8\"><content><![CDATA[" + text + "]]></content>" + page +
         "<elements resolver=\"hvl-default\">" + blocks + "</elements></template>";
}

std::string para(int start, int length, const std::string& extra = "") {
  return "<paragraph><content startOffset=\"" + std::to_string(start) + "\" length=\"" +
         std::to_string(length) + "\" " + extra + "/></paragraph>";
}

void expect_sane(const layout::LayoutResult& r, std::size_t max_pages) {
  EXPECT_GE(r.pages.size(), 1u);
  EXPECT_LE(r.pages.size(), max_pages);
  for (const auto& page : r.pages) {
    for (const auto& run : page.runs) {
      EXPECT_TRUE(std::isfinite(run.baseline));
      EXPECT_TRUE(std::isfinite(run.size));
      for (const auto& g : run.glyphs) {
        EXPECT_TRUE(std::isfinite(g.x));
        EXPECT_TRUE(std::isfinite(g.advance));
      }
    }
    for (const auto& b : page.borders) {
      EXPECT_TRUE(std::isfinite(b.width));
      EXPECT_FALSE(std::isnan(b.x) || std::isnan(b.y) || std::isnan(b.w) || std::isnan(b.h));
    }
    for (const auto& c : page.cells) {
      EXPECT_FALSE(std::isnan(c.x0) || std::isnan(c.x1) || std::isnan(c.y0) || std::isnan(c.y1));
    }
  }
}

TEST(HostileDocuments, FinishWithASaneLayout) {
  const std::string text = "Hasım tarafın beyanı alındı.\n";
  const std::string cell = "<cell>" + para(0, 5) + "</cell>";
  std::string nested = para(0, 5);
  for (int i = 0; i < 60; ++i) {
    nested = "<table><row><cell>" + nested + "</cell></row></table>";
  }
  struct Case {
    const char* name;
    std::string xml;
    std::size_t max_pages;
  };
  const Case cases[] = {
      {"cellSpan",
       content_xml(text, "<table><row><cell cellSpan=\"1000000000\">" + para(0, 5) + "</cell>" +
                             cell + "</row></table>"),
       3},
      {"columnSpans inf",
       content_xml(text, "<table columnSpans=\"inf,1,nan\"><row>" + cell + cell + cell +
                             "</row></table>"),
       3},
      {"borderWidth inf",
       content_xml(text, "<table border=\"borderCell\"><row><cell borderWidth=\"inf\">" +
                             para(0, 5) + "</cell>" + cell + "</row></table>"),
       3},
      {"size 3e38", content_xml(text, para(0, 29, "size=\"3e38\"") + para(0, 5)), 40},
      {"nesting", content_xml(text, nested), 3},
      {"margins",
       content_xml(text, para(0, 29),
                   "<properties><pageFormat leftMargin=\"1e300\" topMargin=\"-1e300\" "
                   "headerFOffset=\"1e39\"/></properties>"),
       3},
  };
  layout_test::TestFonts fonts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = udf_io::parse::parse_content_xml(c.xml);
    ASSERT_TRUE(doc) << doc.error().to_string();
    expect_sane(layout::layout_document_with(*doc, fonts, {}), c.max_pages);
  }
}

TEST(HostileDocuments, FontSizesWithoutMeaningFallBackOrAreCapped) {
  const std::string text = "Hasım tarafın beyanı alındı.\n";
  struct Case {
    const char* size;
    float expected;
  } cases[] = {{"-5", 12.0f}, {"3e38", 1638.0f}, {"0.5", 0.5f}, {"72", 72.0f}};
  layout_test::TestFonts fonts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const auto doc = udf_io::parse::parse_content_xml(
        content_xml(text, para(0, 29, std::string("size=\"") + c.size + "\"")));
    ASSERT_TRUE(doc) << doc.error().to_string();
    const auto r = layout::layout_document_with(*doc, fonts, {});
    ASSERT_FALSE(r.pages.front().runs.empty());
    EXPECT_EQ(r.pages.front().runs.front().size, c.expected);
  }
}

// The two cases below lay out thousands of pages; in wasm the engine
// module's hostile-document suite covers them (Node 20's WASI runner does not
// survive the memory they grow to).
#if !defined(NR_WASM_TEST)

// Pages past the limit: the rest of the body lands on the last page, below
// its bottom edge, so that every character still has its caret place.
TEST(HostileDocuments, PagesStopAtTheLimitAndNothingIsLost) {
  namespace lim = udf_model::limits;
  const std::size_t paragraphs = lim::kMaxPages + 200;
  std::string blocks;
  for (std::size_t i = 0; i < paragraphs; ++i) {
    blocks += "<paragraph PageBreakBefore=\"true\"><content startOffset=\"" +
              std::to_string(2 * i) + "\" length=\"2\"/></paragraph>";
  }
  std::string text;
  for (std::size_t i = 0; i < paragraphs; ++i) {
    text += "x\n";
  }
  const auto doc = udf_io::parse::parse_content_xml(content_xml(text, blocks));
  ASSERT_TRUE(doc) << doc.error().to_string();
  layout_test::TestFonts fonts;
  const auto r = layout::layout_document_with(*doc, fonts, {});
  ASSERT_EQ(r.pages.size(), lim::kMaxPages);
  std::size_t glyphs = 0;
  for (const auto& run : r.pages.back().runs) {
    glyphs += run.glyphs.size();
  }
  EXPECT_EQ(glyphs, 201u); // its own line and the 200 beyond the limit
  EXPECT_GT(r.pages.back().runs.back().baseline, r.page_height);
}

// A header copied onto every page stops at the budget of repeated content;
// the pages before it carry the whole header.
TEST(HostileDocuments, HeaderCopiesStopAtTheirBudget) {
  namespace lim = udf_model::limits;
  const std::size_t header_chars = 4000;
  std::string text(header_chars - 1, 'a');
  text += '\n';
  std::string blocks = "<header><paragraph><content startOffset=\"0\" length=\"" +
                       std::to_string(header_chars) + "\" size=\"1\"/></paragraph></header>";
  const std::size_t pages = lim::kMaxRepeatedItems / header_chars + 20;
  for (std::size_t i = 0; i < pages; ++i) {
    blocks += "<paragraph PageBreakBefore=\"true\"><content startOffset=\"" +
              std::to_string(header_chars + 2 * i) + "\" length=\"2\"/></paragraph>";
    text += "x\n";
  }
  const auto doc = udf_io::parse::parse_content_xml(content_xml(text, blocks));
  ASSERT_TRUE(doc) << doc.error().to_string();
  layout_test::TestFonts fonts;
  const auto r = layout::layout_document_with(*doc, fonts, {});
  ASSERT_EQ(r.pages.size(), pages);
  const auto glyphs_on = [&](std::size_t page) {
    std::size_t n = 0;
    for (const auto& run : r.pages[page].runs) {
      n += run.glyphs.size();
    }
    return n;
  };
  std::size_t with_header = 0;
  std::size_t copied = 0;
  for (std::size_t p = 0; p < pages; ++p) {
    const std::size_t n = glyphs_on(p);
    if (n > 1) {
      ++with_header;
      copied += n - 1;
    } else {
      // Past the budget: no page has a header again.
      for (std::size_t q = p; q < pages; ++q) {
        ASSERT_EQ(glyphs_on(q), 1u) << q;
      }
      break;
    }
  }
  EXPECT_GT(with_header, pages - 30);
  EXPECT_LE(copied, lim::kMaxRepeatedItems);
}

#endif

} // namespace
