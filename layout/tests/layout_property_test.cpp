// Properties of whole layouts over generated documents (paragraph mixes,
// lists, tabs, page breaks): the layout is deterministic, every glyph's
// advance is the font's own at the run's size, nothing leaves the page, and
// the placed glyphs cover the document's text in order. The disabled Dump
// test prints layouts (a head and the whole layout after it among them) for
// the comparison of the native and the wasm build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/utf.h"
#include "font/font.h"
#include "layout/document.h"
#include "layout/line_cache.h"
#include "layout/tests/engine_fixtures.h"
#include "layout/tests/test_fonts.h"

namespace {

constexpr uint64_t kSeeds[] = {1, 2, 3, 7, 42, 1234, 99991, 31337};

layout::LayoutOptions options() {
  layout::LayoutOptions o;
  o.verification_footer = false;
  return o;
}

class LayoutProperties : public ::testing::TestWithParam<uint64_t> {
protected:
  void SetUp() override {
    doc = layout_test::generated_document(GetParam(), 160);
    result = layout::layout_document_with(doc, fonts, options());
  }
  layout_test::TestFonts fonts;
  udf_model::Document doc;
  layout::LayoutResult result;
};

TEST_P(LayoutProperties, Deterministic) {
  layout_test::TestFonts other_fonts; // a fresh resolver changes nothing either
  const auto again = layout::layout_document_with(doc, other_fonts, options());
  EXPECT_EQ(layout_test::dump_layout(result), layout_test::dump_layout(again));
  EXPECT_GE(result.pages.size(), 2u);
}

TEST_P(LayoutProperties, AdvancesAreTheFontsAtTheRunSize) {
  for (const auto& page : result.pages) {
    for (const auto& run : page.runs) {
      const font::Font& f = fonts.resolve(run.family, run.bold, run.italic);
      ASSERT_GT(f.units_per_em, 0);
      for (const auto& g : run.glyphs) {
        const auto units = f.advance(g.glyph);
        ASSERT_TRUE(units.has_value());
        const double want = static_cast<double>(*units) * run.size / f.units_per_em;
        EXPECT_NEAR(g.advance, want, 1e-4 * (1.0 + want)) << run.family << " " << g.glyph;
      }
    }
  }
}

TEST_P(LayoutProperties, NothingLeavesThePage) {
  const float w = result.page_width, h = result.page_height, eps = 0.01f;
  for (const auto& page : result.pages) {
    for (const auto& run : page.runs) {
      EXPECT_GE(run.baseline, 0.0f);
      EXPECT_LE(run.baseline, h);
      for (const auto& g : run.glyphs) {
        EXPECT_GE(g.x, -eps);
        EXPECT_LE(g.x + g.advance, w + eps);
      }
    }
    for (const auto& r : page.rules) {
      EXPECT_GE(std::fmin(r.x0, r.x1), -eps);
      EXPECT_LE(std::fmax(r.x0, r.x1), w + eps);
      EXPECT_LE(r.y0, h);
    }
    // Caret places are not painted: the one after a tab in a centred or
    // right-aligned line follows the line's shift and may pass the right
    // edge, so only their vertical extent is checked.
    for (const auto& a : page.anchors) {
      EXPECT_GE(a.x0, -eps);
      EXPECT_GE(a.top, 0.0f);
      EXPECT_LE(a.top + a.height, h);
    }
    for (const auto& l : page.leads) {
      EXPECT_LE(l.baseline, result.body_bottom);
    }
  }
}

TEST_P(LayoutProperties, GlyphOffsetsCoverTheTextInOrder) {
  const std::u32string text = base::decode_utf8_lossy(doc.text);
  std::vector<std::size_t> want;
  for (const auto& e : doc.elements) {
    if (const auto* p = e.paragraph()) {
      for (const auto& in : p->inlines) {
        for (std::size_t i = in.start(); i < in.start() + in.length(); ++i) {
          if (text[i] != U' ' && text[i] != U'\t') {
            want.push_back(i);
          }
        }
      }
    }
  }
  std::vector<std::size_t> got;
  for (const auto& page : result.pages) {
    for (const auto& run : page.runs) {
      for (const auto& g : run.glyphs) {
        if (page.glyph_offset(run, g) != layout::kNoOffset) {
          got.push_back(page.glyph_offset(run, g));
        }
      }
    }
  }
  EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Seeds, LayoutProperties, ::testing::ValuesIn(kSeeds));

// Run with --gtest_also_run_disabled_tests --gtest_filter=LayoutDump.*: the
// lines starting with "@ " are the dump that both builds must agree on.
TEST(LayoutDump, DISABLED_Print) {
  layout_test::TestFonts fonts;
  for (const uint64_t seed : {5ull, 6ull, 2024ull}) {
    const auto doc = layout_test::generated_document(seed, 80);
    // The head of two pages, then the whole layout made with its cache.
    layout::LineCache cache;
    std::string dump = layout_test::dump_layout(
        layout::layout_document_head(doc, fonts, options(), cache, 2).layout);
    dump += layout_test::dump_layout(layout::layout_document_with(doc, fonts, options(), &cache));
    dump += layout_test::dump_layout(layout::layout_document_with(doc, fonts, options()));
    std::size_t start = 0;
    while (start < dump.size()) {
      const std::size_t end = dump.find('\n', start);
      const std::size_t stop = end == std::string::npos ? dump.size() : end;
      std::printf("@ %.*s\n", static_cast<int>(stop - start), dump.data() + start);
      start = stop + 1;
    }
  }
}

} // namespace
