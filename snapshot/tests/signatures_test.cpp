// Band signatures: band counts, which bands an item feeds, and that a
// change shows in exactly the bands the item reaches.
#include <gtest/gtest.h>

#include "layout/siphash.h"
#include "snapshot/render.h"
#include "snapshot/signatures.h"
#include "snapshot/tests/render_fixtures.h"

namespace {

// Checks the hashes that tell which 64-row bands of a page have changed. The usual pattern is to
// sign a page, alter or add one item, sign it again and compare the list of differing bands with
// the rows that the item covers. Apart from the hash of an empty band no hash value is fixed here,
// so the tests depend on where changes show and not on how an item is hashed. Rows turn into bands
// by dividing by 64, so a page 842 high has bands 0 to 13.
const snapshot::fontset::FontSet& fonts() {
  return render_test::test_fonts();
}

layout::LayoutResult page_of(float h) {
  layout::LayoutResult r;
  r.pages.emplace_back();
  r.page_width = 595;
  r.page_height = h;
  return r;
}

std::vector<uint64_t> sigs(const layout::LayoutResult& r, float s = 1) {
  return snapshot::strip_signatures(r.pages[0], r, fonts(), s, 64);
}

// Indices where two signature lists differ.
std::vector<std::size_t> changed(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  std::vector<std::size_t> out;
  // Compares the common length only; a difference in the number of bands does not show in the
  // result.
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) {
      out.push_back(i);
    }
  }
  return out;
}

TEST(StripSignatures, BandCounts) {
  struct Case {
    float height, s;
    uint32_t band_rows;
    // Counts are rounded up: 842 / 64 = 13.2 gives 14, and 1684 / 64 = 26.3 gives 27. A page of
    // zero or negative height still has one band, and a band height of 0 counts as 1, hence 10
    // bands for 10 rows.
    std::size_t bands;
  } cases[] = {{842, 1, 64, 14}, {842, 2, 64, 27}, {64, 1, 64, 1}, {65, 1, 64, 2},
               {0, 1, 64, 1},    {10, 1, 0, 10},   {-5, 1, 64, 1}};
  for (const auto& c : cases) {
    const auto r = page_of(c.height);
    EXPECT_EQ(snapshot::strip_signatures(r.pages[0], r, fonts(), c.s, c.band_rows).size(), c.bands)
        << c.height << " " << c.s;
  }
}

// A band that no item reaches hashes empty input, so neither the page size nor the frame enters a
// signature.
TEST(StripSignatures, EmptyPageGivesTheHashOfNoBytes) {
  const auto r = page_of(842);
  for (uint64_t v : sigs(r)) {
    EXPECT_EQ(v, layout::siphash13({}));
  }
}

TEST(StripSignatures, ItemsFeedTheBandsFromTopToBottomBoundary) {
  struct Case {
    const char* what;
    void (*add)(layout::Page&);
    std::vector<std::size_t> bands;
  } cases[] = {
      {"fill rows 60..70",
       [](layout::Page& p) {
         p.fills.push_back({0, 60, 10, 10, {1}});
       },
       {0, 1}},
      {"fill ending on a boundary",
       [](layout::Page& p) {
         // The bottom boundary counts as reached: the fill covers rows 0 to 63, yet its lower edge
         // 64 / 64 = 1 also feeds band 1. A band too many costs a needless redraw, a band too few
         // would leave old pixels standing.
         p.fills.push_back({0, 0, 10, 64, {1}});
       },
       {0, 1}},
      {"rule of thickness 0",
       [](layout::Page& p) {
         p.rules.push_back({0, 130, 9, 0, 0, {1}});
       },
       {2}},
      {"box",
       [](layout::Page& p) {
         // From 100 to 200 is 100 / 64 = 1 to 200 / 64 = 3, and band 2 between them is fed
         // although only the vertical sides pass through it.
         p.borders.push_back({0, 100, 10, 100, 1, {1}, 15});
       },
       {1, 2, 3}},
      {"overlay",
       [](layout::Page& p) {
         p.overlays.push_back({0, 700, 10, 10, {0}});
       },
       {10, 11}},
      {"picture of height 0",
       [](layout::Page& p) {
         layout::PlacedObject o;
         o.y = 300;
         p.objects.push_back(o);
       },
       {4}},
      {"below the page",
       [](layout::Page& p) {
         p.fills.push_back({0, 5000, 10, 10, {1}});
       },
       {}},
      {"above the page",
       [](layout::Page& p) {
         // Rows above the page are clamped to 0 and still feed the first band, whereas an item
         // wholly below the page feeds none.
         p.fills.push_back({0, -500, 10, 10, {1}});
       },
       {0}},
      {"background",
       [](layout::Page& p) {
         p.background = layout::PageBackground{layout::BackgroundName{"a.png"}, 0, 0, 595, 842};
       },
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
  };
  const auto empty = sigs(page_of(842));
  for (const auto& c : cases) {
    auto r = page_of(842);
    c.add(r.pages[0]);
    EXPECT_EQ(changed(empty, sigs(r)), c.bands) << c.what;
  }
}

layout::GlyphRun text_run(float baseline) {
  const auto& face = fonts().select("Times New Roman", false, false);
  layout::GlyphRun run;
  run.family = "Times New Roman";
  run.size = 12;
  run.baseline = baseline;
  float x = 72;
  // The view leaves out the literal's terminating zero, which a loop over the bare array would
  // turn into one more glyph.
  for (char32_t c : std::u32string_view(U"Karar ÂÇĞ")) {
    const uint16_t g = face.glyph_for_char(c).value_or(0);
    run.add_glyph(x, 6, layout::kNoOffset, g);
    x += 6;
  }
  return run;
}

TEST(StripSignatures, ChangingOneGlyphChangesExactlyTheBandsItsRunReaches) {
  // Baselines inside a band, close to the edges at rows 64 and 128, and near the foot of the page,
  // where the span can pass the last row.
  for (float baseline : {100.0f, 70.0f, 75.5f, 127.0f, 835.0f}) {
    auto r = page_of(842);
    r.pages[0].runs.push_back(text_run(baseline));
    // A second run that stays untouched. Its bands, around 400 / 64 = 6, must not appear among the
    // changes.
    r.pages[0].runs.push_back(text_run(400));
    const auto before = sigs(r);
    // Only the glyph number changes, while size and baseline stay, so the span worked out
    // afterwards holds for both signatures.
    r.pages[0].runs[0].glyphs[3].glyph += 1;
    const auto after = sigs(r);

    const auto span = snapshot::run_row_span(r.pages[0].runs[0],
                                             fonts().select("Times New Roman", false, false), 1);
    std::vector<std::size_t> expected;
    // The band of the span's end is included, following the same boundary rule as for other items,
    // and limited to 13, the last band of an 842-row page.
    const int64_t last = std::min<int64_t>(span.end / 64, 13);
    for (int64_t k = span.first / 64; k <= last; ++k) {
      expected.push_back(static_cast<std::size_t>(k));
    }
    EXPECT_EQ(changed(before, after), expected) << baseline;
  }
}

TEST(StripSignatures, RunBandsMatchTheRowsTheRendererDrawsFor) {
  // Every band whose 64 rows show ink of the run is among the bands it feeds.
  auto r = page_of(300);
  r.page_width = 200;
  r.pages[0].runs.push_back(text_run(64.5f));
  const auto s = sigs(r);
  const auto fed = changed(sigs(page_of(300)), s);
  snapshot::GlyphCache cache;
  const auto blank = page_of(300);
  for (uint32_t band = 0; band < 5; ++band) {
    const auto c = snapshot::render_page_region(r.pages[0], r, fonts(), 1, false, cache, band * 64,
                                                band * 64 + 64);
    // Draws the blank page with r as its layout, so both canvases are 200 wide and differ only by
    // the run's ink.
    const auto e = snapshot::render_page_region(blank.pages[0], r, fonts(), 1, false, cache,
                                                band * 64, band * 64 + 64);
    const bool inked = c.pixels != e.pixels;
    // The check goes one way only: a band with ink must be fed, but a fed band may show none,
    // since the span can be wider than the ink.
    if (inked) {
      EXPECT_NE(std::find(fed.begin(), fed.end(), band), fed.end()) << band;
    }
  }
}

TEST(StripSignatures, PictureOfTheSameLengthButOtherDataChangesItsBands) {
  auto r = page_of(842);
  layout::PlacedObject o;
  o.image = render_test::picture_base64(8, 8, 1);
  o.y = 200;
  o.w = o.h = 50;
  r.pages[0].objects.push_back(o);
  const auto before = sigs(r);
  // One byte of the data changed in place: same length, other picture.
  std::string other(o.image.view());
  // Picks B where the character is A and A otherwise, so the text is sure to change while keeping
  // its length and its base64 alphabet.
  other[other.size() / 2] = other[other.size() / 2] == 'A' ? 'B' : 'A';
  ASSERT_EQ(other.size(), o.image.size());
  ASSERT_NE(other, o.image.view());
  r.pages[0].objects[0].image = other;
  // The box spans rows 200 to 250, and both 200 / 64 and 250 / 64 are 3.
  EXPECT_EQ(changed(before, sigs(r)), (std::vector<std::size_t>{3}));

  // And the same for background data.
  auto a = page_of(842);
  a.pages[0].background =
      layout::PageBackground{layout::BackgroundData{std::string("AAAA")}, 0, 0, 10, 10};
  auto b = a;
  b.pages[0].background->source = layout::BackgroundData{std::string("AAAB")};
  EXPECT_EQ(changed(sigs(a), sigs(b)), (std::vector<std::size_t>{0}));
}

TEST(StripSignatures, FixtureEditsChangeOnlyTheirBands) {
  for (const auto& fixture : render_test::fixtures()) {
    auto r = render_test::lay_out(fixture);
    auto& page = r.pages[0];
    if (page.runs.empty()) {
      continue;
    }
    const auto before = sigs(r);
    const std::size_t k = page.runs.size() / 2;
    // Flipping the lowest bit of each channel always gives another colour, whatever the run had,
    // and moves nothing on the page.
    page.runs[k].color = {page.runs[k].color.rgb ^ 0x010101};
    const auto diff = changed(before, sigs(r));
    const auto span = snapshot::run_row_span(
        page.runs[k], fonts().select(page.runs[k].family, page.runs[k].bold, page.runs[k].italic),
        1);
    ASSERT_FALSE(diff.empty()) << fixture.name;
    // A span may begin above the page, so it is clamped to row 0 before the division.
    EXPECT_EQ(diff.front(), static_cast<std::size_t>(std::max<int64_t>(span.first, 0) / 64))
        << fixture.name;
    // Two bands are enough as long as the span is at most 64 rows long: rows 63 to 127 touch bands
    // 0 and 1, even with the end counted in.
    EXPECT_LE(diff.size(), 2u) << fixture.name;
  }
}

} // namespace
