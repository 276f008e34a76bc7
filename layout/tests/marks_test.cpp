// Formatting marks on hand-built pages over the test fonts (Times New Roman
// is Liberation Serif), and over documents laid out by the engine: marks sit
// where spaces, tabs and paragraph ends are and never move other glyphs.
#include "layout/marks.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf.h"
#include "font/font.h"
#include "layout/caret.h"
#include "layout/document.h"
#include "layout/tests/generated_docs.h"
#include "layout/tests/test_fonts.h"

namespace {

using layout::GlyphRun;
using layout::kNoOffset;
using layout::LayoutResult;
using layout::Page;
using layout::PlacedGlyph;

constexpr float kSize = 12.0f;
constexpr float kBaseline = 100.0f;

struct G {
  float x, advance;
  std::size_t offset;
};

// The mark font's metrics, straight from the font file (Liberation Serif).
struct Metrics {
  uint16_t dot = 0, arrow = 0, pilcrow = 0, blank = 0;
  float dot_adv = 0, arrow_adv = 0, pilcrow_adv = 0, space_adv = 0;
  float dot_centre = 0, arrow_centre = 0;
};

class Marks : public ::testing::Test {
protected:
  layout_test::TestFonts fonts;
  Metrics m;

  void SetUp() override {
    const font::Font& f = fonts.resolve("Times New Roman", false, false);
    ASSERT_GT(f.units_per_em, 0);
    const float em = static_cast<float>(f.units_per_em);
    auto glyph = [&](char32_t c) { return f.glyph_for_char(c).value_or(0); };
    auto adv = [&](uint16_t g) { return static_cast<float>(f.advance(g).value_or(0)) / em; };
    auto centre = [&](uint16_t g) {
      const auto box = f.glyph_bbox(g).value_or(std::nullopt);
      return box ? (static_cast<float>(box->y_min) + static_cast<float>(box->y_max)) / 2.0f / em
                 : -1.0f;
    };
    m.dot = glyph(0xB7);
    m.arrow = glyph(0x2192);
    m.pilcrow = glyph(0xB6);
    m.blank = glyph(' '); // a glyph without a box: no ink extents
    ASSERT_NE(m.dot, 0);
    ASSERT_NE(m.arrow, 0);
    ASSERT_NE(m.pilcrow, 0);
    m.dot_adv = adv(m.dot);
    m.arrow_adv = adv(m.arrow);
    m.pilcrow_adv = adv(m.pilcrow);
    m.space_adv = adv(m.blank);
    m.dot_centre = centre(m.dot);
    m.arrow_centre = centre(m.arrow);
  }

  GlyphRun run_of(std::vector<G> gs, float baseline = kBaseline, uint16_t glyph = 0) const {
    GlyphRun r;
    r.family = "Times New Roman";
    r.size = kSize;
    r.baseline = baseline;
    for (const G& g : gs) {
      r.add_glyph(g.x, g.advance, g.offset, glyph ? glyph : m.blank);
    }
    return r;
  }

  // The mark runs added to a one-page result with these runs.
  std::vector<GlyphRun> marks_of(Page page, std::string_view text) {
    LayoutResult r;
    const std::size_t before = page.runs.size();
    r.pages.push_back(std::move(page));
    udf_model::Document doc;
    doc.text = std::string(text);
    layout::add_formatting_marks(r, doc, fonts);
    return {r.pages[0].runs.begin() + static_cast<std::ptrdiff_t>(before), r.pages[0].runs.end()};
  }

  float wd() const { return m.dot_adv * 1.105f * kSize; }
  float ws() const { return m.space_adv * kSize; }
  // x of a pilcrow placed after x_end (no ink, no trailing spaces).
  float pilcrow_x(float x_end) const { return x_end + 0.06f * kSize; }
};

void expect_mark_run(const GlyphRun& r) {
  EXPECT_EQ(r.family, "Times New Roman");
  EXPECT_FALSE(r.bold);
  EXPECT_FALSE(r.italic);
  EXPECT_EQ(r.color.rgb, 0x0F867Au);
  EXPECT_EQ(r.background.rgb, 0xFFFFFFu);
  EXPECT_EQ(r.base, kNoOffset);
  for (const PlacedGlyph& g : r.glyphs) {
    EXPECT_EQ(g.offset, layout::kNoGlyphOffset);
  }
}

TEST_F(Marks, OneSpaceGivesOneCentredDot) {
  Page p;
  p.runs.push_back(run_of({{10, 6, 0}, {26, 6, 2}}));
  const auto marks = marks_of(p, "a b");
  ASSERT_EQ(marks.size(), 2u); // the dot, then the pilcrow at the end of the text
  for (const GlyphRun& r : marks) {
    expect_mark_run(r);
  }
  ASSERT_EQ(marks[0].glyphs.size(), 1u);
  EXPECT_EQ(marks[0].glyphs[0].glyph, m.dot);
  EXPECT_FLOAT_EQ(marks[0].size, 1.105f * kSize);
  EXPECT_FLOAT_EQ(marks[0].baseline, kBaseline);
  EXPECT_FLOAT_EQ(marks[0].glyphs[0].advance, wd());
  EXPECT_FLOAT_EQ(marks[0].glyphs[0].x + wd() / 2, 21.0f); // centre of [16, 26]
  EXPECT_EQ(marks[1].glyphs[0].glyph, m.pilcrow);
  EXPECT_FLOAT_EQ(marks[1].size, 0.85f * kSize);
  EXPECT_FLOAT_EQ(marks[1].glyphs[0].x, pilcrow_x(32.0f));
  EXPECT_FLOAT_EQ(marks[1].glyphs[0].advance, m.pilcrow_adv * 0.85f * kSize);
}

TEST_F(Marks, TwoSpacesGiveDotsAtQuarterAndThreeQuarters) {
  Page p;
  p.runs.push_back(run_of({{10, 6, 0}, {26, 6, 3}}));
  const auto marks = marks_of(p, "a  b");
  ASSERT_GE(marks.size(), 1u);
  ASSERT_EQ(marks[0].glyphs.size(), 2u);
  EXPECT_FLOAT_EQ(marks[0].glyphs[0].x + wd() / 2, 18.5f);
  EXPECT_FLOAT_EQ(marks[0].glyphs[1].x + wd() / 2, 23.5f);
}

TEST_F(Marks, PilcrowOnlyAtParagraphEnds) {
  // "ab cd\n": the first line wraps after the space (a glyph of its own).
  Page p;
  p.runs.push_back(run_of({{10, 6, 0}, {16, 6, 1}, {22, 3, 2}}));
  p.runs.push_back(run_of({{10, 6, 3}, {16, 6, 4}}, 120.0f));
  const auto marks = marks_of(p, "ab cd\n");
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].glyphs[0].glyph, m.pilcrow);
  EXPECT_FLOAT_EQ(marks[0].baseline, 120.0f);
  EXPECT_FLOAT_EQ(marks[0].glyphs[0].x, pilcrow_x(22.0f));

  // Trailing spaces without glyphs and a tab: dots, then the pilcrow after them.
  Page q;
  q.runs.push_back(run_of({{10, 6, 0}, {16, 6, 1}}));
  const auto trailing = marks_of(q, "ab \t \nx");
  ASSERT_EQ(trailing.size(), 2u);
  ASSERT_EQ(trailing[0].glyphs.size(), 2u);
  EXPECT_FLOAT_EQ(trailing[0].glyphs[0].x, 22.0f + (ws() - wd()) / 2);
  EXPECT_FLOAT_EQ(trailing[0].glyphs[1].x, 22.0f + ws() + (ws() - wd()) / 2);
  EXPECT_FLOAT_EQ(trailing[1].glyphs[0].x, pilcrow_x(22.0f + 2 * ws()));
}

TEST_F(Marks, EmptyLinesGetAPilcrowSizedFromTheirHeight) {
  Page p;
  p.runs.push_back(run_of({{10, 6, 0}}));
  p.anchors.push_back(layout::CaretAnchor{2, 72, 500, 105, 14, 116});              // empty line
  p.anchors.push_back(layout::CaretAnchor{1, 16, 16, 90, 14, kBaseline + 0.005f}); // glyph line
  const auto marks = marks_of(p, "a\n\n");
  ASSERT_EQ(marks.size(), 2u); // the glyph line's pilcrow and the empty line's
  const float size = 14.0f / 1.05f * 0.85f;
  EXPECT_FLOAT_EQ(marks[1].size, size);
  EXPECT_FLOAT_EQ(marks[1].baseline, 116.0f);
  EXPECT_FLOAT_EQ(marks[1].glyphs[0].x, 72.0f);
  EXPECT_FLOAT_EQ(marks[1].glyphs[0].advance, m.pilcrow_adv * size);
}

TEST_F(Marks, TabsGetArrowsWhenWideEnough) {
  struct Case {
    float gap;
    bool arrow;
  };
  const float narrowest = 1.5f / 0.85f;
  for (const Case c : std::vector<Case>{{10.0f, true},
                                        {narrowest + 0.01f, true},
                                        {narrowest - 0.01f, false},
                                        {0.0f, false},
                                        {200.0f, true}}) {
    Page p;
    p.runs.push_back(run_of({{10, 6, 0}, {16 + c.gap, 6, 2}}));
    const auto marks = marks_of(p, "a\tb");
    const GlyphRun* arrow = nullptr;
    for (const GlyphRun& r : marks) {
      if (r.glyphs.size() == 1 && r.glyphs[0].glyph == m.arrow) {
        arrow = &r;
      }
    }
    ASSERT_EQ(arrow != nullptr, c.arrow) << c.gap;
    if (!arrow) {
      continue;
    }
    const float wa = m.arrow_adv * kSize;
    const float q = std::fmin(0.85f * c.gap / wa, 0.85f);
    EXPECT_FLOAT_EQ(arrow->size, kSize * q) << c.gap;
    EXPECT_FLOAT_EQ(arrow->glyphs[0].advance, wa * q);
    EXPECT_FLOAT_EQ(arrow->glyphs[0].x, 16.0f + (c.gap - wa * q) / 2);
    // Centred on the height of the dots.
    const float dot_mid = kBaseline - m.dot_centre * 1.105f * kSize;
    EXPECT_NEAR(arrow->baseline - m.arrow_centre * arrow->size, dot_mid, 1e-4);
  }
}

TEST_F(Marks, LeadingWhiteSpace) {
  // Two tabs from the lead at 72 to the first glyph at 150.
  {
    Page p;
    p.runs.push_back(run_of({{150, 6, 2}}));
    p.leads.push_back(layout::LineLead{0, kBaseline, 72.0f});
    const auto marks = marks_of(p, "\t\ta");
    ASSERT_EQ(marks.size(), 3u); // two arrows and the pilcrow
    const float wa = m.arrow_adv * kSize;
    const float q = std::fmin(0.85f * 39.0f / wa, 0.85f);
    EXPECT_FLOAT_EQ(marks[0].glyphs[0].x, 72.0f + (39.0f - wa * q) / 2);
    EXPECT_FLOAT_EQ(marks[1].glyphs[0].x, 111.0f + (39.0f - wa * q) / 2);
  }
  // A tab and a space: the tab takes what the space leaves.
  {
    Page p;
    p.runs.push_back(run_of({{150, 6, 2}}));
    p.leads.push_back(layout::LineLead{0, kBaseline, 72.0f});
    const auto marks = marks_of(p, " \ta");
    ASSERT_EQ(marks.size(), 3u); // dots, the arrow, the pilcrow
    ASSERT_EQ(marks[0].glyphs.size(), 1u);
    EXPECT_FLOAT_EQ(marks[0].glyphs[0].x, 72.0f + (ws() - wd()) / 2);
    const float wt = 78.0f - ws();
    const float wa = m.arrow_adv * kSize;
    const float q = std::fmin(0.85f * wt / wa, 0.85f);
    EXPECT_FLOAT_EQ(marks[1].glyphs[0].x, 72.0f + ws() + (wt - wa * q) / 2);
  }
  // Spaces: as many dots as fit before the first glyph, the last ones.
  for (const int fit : {0, 1, 2}) {
    Page p;
    const float first_x = 72.0f + static_cast<float>(fit) * ws();
    p.runs.push_back(run_of({{first_x, 6, 3}}));
    p.leads.push_back(layout::LineLead{fit ? 1 : kNoOffset, kBaseline, 72.0f});
    const auto marks = marks_of(p, "x  a");
    const std::size_t dots = fit ? 1 : 0;
    ASSERT_EQ(marks.size(), dots + 1) << fit;
    if (fit) {
      ASSERT_EQ(marks[0].glyphs.size(), static_cast<std::size_t>(fit));
      for (int i = 0; i < fit; ++i) {
        EXPECT_FLOAT_EQ(marks[0].glyphs[static_cast<std::size_t>(i)].x,
                        first_x - static_cast<float>(fit - i) * ws() + (ws() - wd()) / 2);
      }
    }
  }
}

// Stretches of white space far longer than a line: counted, not walked, they
// give the marks a walk over every character gives.
TEST_F(Marks, LongStretchesOfWhiteSpace) {
  const std::string spaces(1000, ' ');
  const auto dots_of = [](const std::vector<GlyphRun>& marks) {
    std::size_t n = 0;
    for (const GlyphRun& r : marks) {
      n += r.glyphs.size() > 1 || (r.glyphs.size() == 1 && r.size == 1.105f * kSize)
               ? r.glyphs.size()
               : 0;
    }
    return n;
  };
  {
    // A gap of 1000 spaces between two glyphs: 1000 dots spread evenly.
    Page p;
    p.runs.push_back(run_of({{10, 6, 0}, {316, 6, 1001}}));
    const auto marks = marks_of(p, "a" + spaces + "b");
    ASSERT_GE(marks.size(), 1u);
    ASSERT_EQ(marks[0].glyphs.size(), 1000u);
    EXPECT_FLOAT_EQ(marks[0].glyphs[0].x + wd() / 2, 16 + 300 * 0.5f / 1000);
    EXPECT_FLOAT_EQ(marks[0].glyphs[999].x + wd() / 2, 16 + 300 * 999.5f / 1000);
  }
  {
    // One tab among them: one arrow for the whole gap.
    Page p;
    p.runs.push_back(run_of({{10, 6, 0}, {316, 6, 1001}}));
    std::string text = "a" + spaces + "b";
    text[700] = '\t';
    const auto marks = marks_of(p, text);
    ASSERT_EQ(marks.size(), 2u); // the arrow and the pilcrow
    EXPECT_EQ(marks[0].glyphs.at(0).glyph, m.arrow);
  }
  {
    // Leading spaces back to the "x" 300 characters before the glyph, of
    // which as many dots as fit before it.
    Page p;
    p.runs.push_back(run_of({{72.0f + 10 * ws(), 6, 301}}));
    p.leads.push_back(layout::LineLead{1, kBaseline, 72.0f});
    const auto marks = marks_of(p, "x" + std::string(300, ' ') + "a");
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].glyphs.size(), 10u);
  }
  {
    // Trailing spaces up to the line feed: a dot each, then the pilcrow.
    Page p;
    p.runs.push_back(run_of({{10, 6, 0}}));
    const auto marks = marks_of(p, "a" + std::string(700, ' ') + "\n");
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].glyphs.size(), 700u);
    EXPECT_EQ(marks[1].glyphs.at(0).glyph, m.pilcrow);
  }
  {
    // Spaces and then more text: the line wrapped, nothing to mark.
    Page p;
    p.runs.push_back(run_of({{10, 6, 0}}));
    EXPECT_EQ(dots_of(marks_of(p, "a" + std::string(700, ' ') + "b\n")), 0u);
    EXPECT_TRUE(marks_of(p, "a" + std::string(700, '\t') + "b").empty());
  }
}

// Cells side by side share a baseline: the characters between the last glyph
// of one and the first of the next count as a gap.
TEST_F(Marks, SideBySideCellsFormOneLine) {
  Page p;
  p.cells.push_back(layout::CellRect{0, 72, 200, 90, 110});
  p.cells.push_back(layout::CellRect{5, 200, 400, 90, 110});
  p.runs.push_back(run_of({{80, 6, 0}, {86, 6, 1}}));
  p.runs.push_back(run_of({{210, 6, 5}, {216, 6, 6}}));
  const auto marks = marks_of(p, "ab \n cd\n");
  ASSERT_EQ(marks.size(), 2u);
  ASSERT_EQ(marks[0].glyphs.size(), 2u); // the spaces at 2 and 4
  EXPECT_FLOAT_EQ(marks[0].glyphs[0].x + wd() / 2, 92.0f + 118.0f * 0.25f);
  EXPECT_FLOAT_EQ(marks[0].glyphs[1].x + wd() / 2, 92.0f + 118.0f * 0.75f);
  EXPECT_FLOAT_EQ(marks[1].glyphs[0].x, pilcrow_x(222.0f)); // only after "cd"
}

// Ink extents of real letters narrow the room of a gap; pages whose offsets
// span 4,000,000 characters or more skip that refinement.
TEST_F(Marks, InkRefinementAndItsSpanLimit) {
  const font::Font& f = fonts.resolve("Times New Roman", false, false);
  const uint16_t o = f.glyph_for_char('o').value_or(0);
  ASSERT_NE(o, 0);
  auto dot_centre_for = [&](std::size_t base, std::size_t other) {
    Page p;
    p.runs.push_back(run_of({{10, 6, base}, {26, 6, base + 2}}, kBaseline, o));
    p.runs.push_back(run_of({{10, 6, other}}, 200.0f, o));
    std::string text(base + 3, 'x');
    text.replace(base, 3, "o o");
    if (other >= text.size()) {
      text.resize(other + 1, 'x');
    }
    const auto marks = marks_of(p, text);
    EXPECT_FALSE(marks.empty());
    return marks.empty() ? 0.0f : marks[0].glyphs[0].x + wd() / 2;
  };
  const float raw = 21.0f;
  // Small span: refined by the ink of the two o's, so no longer the middle of
  // [16, 26] but the middle between the inks (the o's side bearings differ
  // from nothing, so the centre moves).
  const auto box = f.glyph_bbox(o).value_or(std::nullopt);
  ASSERT_TRUE(box);
  const float scale = kSize / static_cast<float>(f.units_per_em);
  const float left = std::fmax(10 + scale * static_cast<float>(box->x_max), 14.0f);
  const float right = std::fmin(26 + scale * static_cast<float>(box->x_min), 28.0f);
  EXPECT_FLOAT_EQ(dot_centre_for(0, 10), (left + right) / 2);
  // Span of 4,000,000: no ink, the raw room.
  EXPECT_FLOAT_EQ(dot_centre_for(0, 4'000'000), raw);
  EXPECT_FLOAT_EQ(dot_centre_for(0, 3'999'999), (left + right) / 2);
}

TEST_F(Marks, MarksNeverMoveOtherContent) {
  Page p;
  p.runs.push_back(run_of({{10, 6, 0}, {26, 6, 2}}));
  p.runs.push_back(run_of({{10, 6, kNoOffset}}, 130.0f)); // a bullet
  p.anchors.push_back(layout::CaretAnchor{4, 72, 500, 105, 14, 116});
  LayoutResult r;
  r.pages = {p, p};
  const LayoutResult before = r;
  udf_model::Document doc;
  doc.text = "a b\n\n";
  layout::add_formatting_marks(r, doc, fonts);
  ASSERT_EQ(r.pages.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const Page& a = before.pages[i];
    const Page& b = r.pages[i];
    ASSERT_GT(b.runs.size(), a.runs.size());
    for (std::size_t k = 0; k < a.runs.size(); ++k) {
      EXPECT_EQ(b.runs[k].glyphs.size(), a.runs[k].glyphs.size());
      for (std::size_t g = 0; g < a.runs[k].glyphs.size(); ++g) {
        EXPECT_EQ(b.runs[k].glyphs[g].x, a.runs[k].glyphs[g].x);
        EXPECT_EQ(b.glyph_offset(b.runs[k], b.runs[k].glyphs[g]),
                  a.glyph_offset(a.runs[k], a.runs[k].glyphs[g]));
      }
    }
    EXPECT_EQ(b.fingerprint() == a.fingerprint(), false);
  }
  // A result whose text does not match (offsets past its end) gets marks
  // without reading past the text.
  udf_model::Document empty;
  LayoutResult r2 = before;
  layout::add_formatting_marks(r2, empty, fonts);
  EXPECT_GE(r2.pages[0].runs.size(), before.pages[0].runs.size());
}

// Over documents laid out by the engine: each gap between neighbouring glyphs
// holds one dot per space (or one arrow for tabs), each paragraph end one
// pilcrow, all in the mark colour, and nothing already placed moves.
TEST_F(Marks, MarksFollowTheTextOfLaidOutDocuments) {
  for (uint64_t seed = 1; seed <= 8; ++seed) {
    const udf_model::Document doc = layout_test::generated_document(seed, 25);
    const std::u32string text = base::decode_utf8_lossy(doc.text);
    layout::LayoutOptions options;
    options.verification_footer = false;
    const LayoutResult before = layout::layout_document_with(doc, fonts, options);
    LayoutResult after = before;
    layout::add_formatting_marks(after, doc, fonts);
    ASSERT_EQ(after.pages.size(), before.pages.size());
    std::size_t dots_seen = 0;
    for (std::size_t pi = 0; pi < before.pages.size(); ++pi) {
      const Page& a = before.pages[pi];
      const Page& b = after.pages[pi];
      ASSERT_GE(b.runs.size(), a.runs.size());
      for (std::size_t k = 0; k < a.runs.size(); ++k) {
        ASSERT_EQ(b.runs[k].glyphs.size(), a.runs[k].glyphs.size());
        EXPECT_EQ(b.runs[k].baseline, a.runs[k].baseline);
        for (std::size_t g = 0; g < a.runs[k].glyphs.size(); ++g) {
          EXPECT_EQ(b.runs[k].glyphs[g].x, a.runs[k].glyphs[g].x);
          EXPECT_EQ(b.runs[k].glyphs[g].glyph, a.runs[k].glyphs[g].glyph);
        }
      }
      EXPECT_EQ(b.anchors.size(), a.anchors.size());
      EXPECT_EQ(b.leads.size(), a.leads.size());
      const std::vector<GlyphRun> marks(b.runs.begin() + static_cast<std::ptrdiff_t>(a.runs.size()),
                                        b.runs.end());
      for (const GlyphRun& r : marks) {
        expect_mark_run(r);
      }
      auto groups = layout::group_glyphs_by_line(a.runs);
      for (auto& g : groups) {
        if (g.stops.empty()) {
          continue;
        }
        for (auto& s : g.stops) {
          s.offset = a.offset_of(s.offset);
        }
        layout::sort_stops_by_x(g.stops);
        for (std::size_t i = 0; i + 1 < g.stops.size(); ++i) {
          const auto& s0 = g.stops[i];
          const auto& s1 = g.stops[i + 1];
          if (s1.offset <= s0.offset + 1) {
            continue;
          }
          std::size_t spaces = 0;
          bool tab = false;
          for (std::size_t o = s0.offset + 1; o < s1.offset && o < text.size(); ++o) {
            spaces += text[o] == U' ';
            tab = tab || text[o] == U'\t';
          }
          std::size_t dots = 0;
          std::size_t arrows = 0;
          for (const GlyphRun& r : marks) {
            for (const PlacedGlyph& pg : r.glyphs) {
              const float mid = pg.x + pg.advance / 2;
              if (mid <= s0.x_end - 2.5f || mid >= s1.x + 2.5f) {
                continue;
              }
              if (pg.glyph == m.dot && r.baseline == g.baseline) {
                ++dots;
              } else if (pg.glyph == m.arrow && std::fabs(r.baseline - g.baseline) < 6.0f) {
                ++arrows;
              }
            }
          }
          if (tab) {
            EXPECT_LE(arrows, 1u) << "seed " << seed << " gap " << s0.offset;
            EXPECT_EQ(dots, 0u) << "seed " << seed << " gap " << s0.offset;
          } else {
            EXPECT_EQ(dots, spaces) << "seed " << seed << " gap " << s0.offset;
            dots_seen += dots;
          }
        }
        // A pilcrow on this baseline exactly when the line ends its paragraph.
        const auto& z = g.stops.back();
        bool paragraph_end = true;
        for (std::size_t o = z.offset + 1; o < text.size(); ++o) {
          if (text[o] == U'\n') {
            break;
          }
          if (text[o] != U' ' && text[o] != U'\t') {
            paragraph_end = false;
            break;
          }
        }
        std::size_t pilcrows = 0;
        for (const GlyphRun& r : marks) {
          if (r.glyphs.size() == 1 && r.glyphs[0].glyph == m.pilcrow && r.baseline == g.baseline) {
            ++pilcrows;
            EXPECT_GE(r.glyphs[0].x, z.x_end);
          }
        }
        EXPECT_EQ(pilcrows, paragraph_end ? 1u : 0u) << "seed " << seed << " line " << z.offset;
      }
    }
    EXPECT_GT(dots_seen, 0u) << seed;
  }
}

} // namespace
