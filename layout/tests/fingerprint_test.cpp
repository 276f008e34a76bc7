/*
 * Pins down which parts of a page take part in its fingerprint. Most checks start from one sample
 * page, copy it, alter the copy and compare the two hashes. Data that does not affect the picture,
 * such as text offsets and caret records, must leave the value alone, while visible changes must
 * alter it. The empty page and the page backgrounds are checked on pages of their own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "layout/result.h"
#include "layout/siphash.h"

namespace {

using layout::Page;

// The tests index straight into these lists, up to the second glyph of the first run, so each
// record here must stay.
Page sample_page() {
  Page p;
  layout::GlyphRun run;
  run.family = "Times New Roman";
  run.size = 12;
  run.baseline = 100;
  run.add_glyph(72, 6, 0, 43);
  run.add_glyph(78, 5.5f, 1, 72);
  p.runs.push_back(run);
  p.rules.push_back({72, 102, 90, 102, 0.6f, {0}});
  p.borders.push_back({10, 10, 50, 20, 1, {0}, layout::kSidesAll});
  layout::PlacedObject img;
  img.image = std::string(400, 'A');
  img.x = 100;
  img.y = 200;
  img.w = 30;
  img.h = 40;
  img.descent = 2;
  img.offset = 7;
  p.objects.push_back(img);
  p.fills.push_back({0, 0, 5, 5, {0xFF0000}});
  return p;
}

// An empty page is expected to feed just its run count, as eight zero bytes; the other empty lists
// and the absent background add nothing.
TEST(Fingerprint, EmptyPageHashesTheZeroRunCount) {
  const uint8_t zeros[8] = {};
  EXPECT_EQ(Page{}.fingerprint(), layout::siphash13(zeros));
}

TEST(Fingerprint, CaretDataAndDescentAreLeftOut) {
  const Page base = sample_page();
  Page moved = base;
  moved.runs[0].base += 100;
  moved.runs[0].glyphs[1].offset += 3;
  moved.objects[0].offset = 900;
  moved.base += 100;
  moved.objects[0].descent = 7;
  moved.anchors.push_back({3, 1, 2, 3, 4, 5});
  moved.leads.push_back({4, 100, 72});
  moved.cells.push_back({5, 0, 1, 0, 1});
  moved.tables.push_back({});
  EXPECT_EQ(moved.fingerprint(), base.fingerprint());

  // Fills and overlays are fed back to back without counts.
  Page overlaid = base;
  // The copy has to be made before the fill is removed. With a single fill and no overlays, the
  // same rectangle then reaches the hash at the same place in the stream.
  overlaid.overlays.push_back(overlaid.fills.back());
  overlaid.fills.pop_back();
  EXPECT_EQ(overlaid.fingerprint(), base.fingerprint());
}

TEST(Fingerprint, VisibleChangesChangeTheValue) {
  const Page base = sample_page();
  const uint64_t v = base.fingerprint();
  // The changes are lambdas without captures, so they fit a plain function pointer. Moving the
  // object from 100 by 0.001 still gives a different float.
  struct Case {
    const char* what;
    void (*change)(Page&);
  } cases[] = {
      {"object moved", [](Page& p) { p.objects[0].x += 0.001f; }},
      {"image length", [](Page& p) { p.objects[0].image = std::string(401, 'A'); }},
      // Same length, other data: a replaced picture must be repainted.
      {"image data", [](Page& p) { p.objects[0].image = std::string(399, 'A') + "B"; }},
      {"barcode", [](Page& p) { p.objects[0].barcode = "ABC"; }},
      {"glyph id", [](Page& p) { p.runs[0].glyphs[1].glyph = 73; }},
      {"bold", [](Page& p) { p.runs[0].bold = true; }},
      {"colour", [](Page& p) { p.runs[0].color = {1}; }},
      {"highlight", [](Page& p) { p.runs[0].background = {0xFFFF00}; }},
      {"negative zero",
       [](Page& p) {
         p.rules[0].width = -0.0f;
         p.rules[0].x0 = -0.0f;
       }},
      {"rule width", [](Page& p) { p.rules[0].width = 1; }},
      {"border sides", [](Page& p) { p.borders[0].sides = layout::kSideLeft; }},
      {"fill colour", [](Page& p) { p.fills[0].color = {0}; }},
      {"family", [](Page& p) { p.runs[0].family = "Arial"; }},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps one change from hiding or causing the result of another.
    Page p = base;
    c.change(p);
    EXPECT_NE(p.fingerprint(), v) << c.what;
  }
}

// Both pages carry the characters "xxx" in the same rectangle, once as data and once as a name, so
// only the kind of source can tell them apart.
TEST(Fingerprint, BackgroundSourcesDiffer) {
  Page a;
  a.background = layout::PageBackground{layout::BackgroundData{std::string(3, 'x')}, 0, 0, 10, 10};
  Page b;
  b.background = layout::PageBackground{layout::BackgroundName{"xxx"}, 0, 0, 10, 10};
  EXPECT_NE(a.fingerprint(), b.fingerprint());
  EXPECT_NE(a.fingerprint(), Page{}.fingerprint());

  // Background data of the same length but other bytes.
  Page c = a;
  c.background->source = layout::BackgroundData{std::string("xxy")};
  EXPECT_NE(c.fingerprint(), a.fingerprint());
}

} // namespace
