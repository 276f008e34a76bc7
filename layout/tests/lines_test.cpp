// Line placement over hand-made styles: line height rounding, alignment and
// justification shifts, run grouping, rules under shifted baselines, objects
// with descent, caret places and the list marker.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/numeric.h"
#include "layout/lines.h"
#include "layout/pager.h"

namespace {

using layout::LineItem;
using layout::ResolvedStyle;

// Parameters go size, ascent, descent, then line gap, all in points. Fields not set here keep
// their defaults, so a test that needs a shift, underline or colour sets it on the result.
ResolvedStyle style(float size, float ascent, float descent, float gap = 0) {
  ResolvedStyle s;
  s.family = "Arial";
  s.size = size;
  s.ascent = ascent;
  s.descent = descent;
  s.line_gap = gap;
  return s;
}

// Glyph items of width w each, one per x, style 0.
std::vector<LineItem> glyphs(std::initializer_list<std::pair<float, uint32_t>> x_gaps, float w,
                             uint32_t style_index = 0) {
  std::vector<LineItem> items;
  uint32_t offset = 0;
  for (auto [x, gaps] : x_gaps) {
    LineItem it;
    it.style = style_index;
    it.x = x;
    it.width = w;
    // A running count of the gaps before this item from the start of the line, not the gaps next
    // to it. Three words in a row therefore carry 0, 1 and 2.
    it.gaps = gaps;
    // Offsets restart at 0 in each call, so items joined from two calls repeat them. A test that
    // checks an offset has to set its own.
    it.offset = offset++;
    it.glyph = 7;
    items.push_back(it);
  }
  return items;
}

// Tests pass targets to place_line and read the results from block. The member order matters:
// targets is built from block, so block has to be declared first. A copied Out would still write
// into the original's block.
struct Out {
  layout::Block block;
  layout::LineTargets targets = layout::LineTargets::of(block);
};

TEST(LineHeightTest, RoundedPiecesOfTheLargestMetrics) {
  struct Case {
    float ascent, descent, gap, scale, spacing, size;
    float height;
  };
  // The heights fit round(scale * (ascent + descent + gap)) + round(spacing * size), with halves
  // going up. In the second row 12.5 gives 13, and in the last 12 + 2.5 gives 12 + 3 = 15.
  // Rounding halves to even would give 12 and 14.
  const Case cases[] = {
      {10.9f, 2.3f, 0.4f, 1.0f, 0.0f, 12.0f, 14.0f},  // 13.6 rounds up
      {10.0f, 2.0f, 0.5f, 1.0f, 0.0f, 12.0f, 13.0f},  // half away from zero
      {10.0f, 2.0f, 0.0f, 1.0f, 0.5f, 12.0f, 18.0f},  // + 6 for line spacing 0.5
      {10.0f, 2.0f, 0.0f, 1.5f, 0.0f, 12.0f, 18.0f},  // scale on the natural height
      {10.0f, 2.0f, 0.0f, 1.0f, 0.25f, 10.0f, 15.0f}, // 2.5 rounds to 3
  };
  for (const Case& c : cases) {
    // LineMetrics takes the size first, while Case keeps it last, so the fields can't be passed in
    // the order of the table.
    layout::LineMetrics m{c.size, c.ascent, c.descent, c.gap};
    EXPECT_EQ(layout::line_height(m, c.scale, c.spacing), c.height);
  }
}

TEST(LineMetricsTest, DefaultStyleAndObjectsTakePart) {
  const layout::StyleTable styles = {style(10, 8, 2), style(12, 10, 3)};
  // Only 10-point text on the line: the 12-point default style still counts.
  std::vector<layout::InlineObject> objects(1);
  objects[0].height = 20;
  objects[0].descent = 4;
  // The glyph uses style 0 and styles[1] is the default, so the 12 and 10 expected below can come
  // only from the default.
  auto m = layout::line_metrics(styles[1], styles, objects, glyphs({{0, 0}}, 5, 0));
  EXPECT_EQ(m.size, 12.0f);
  EXPECT_EQ(m.ascent, 10.0f);
  // A formula image 20 high with descent 4: descent 4, ascent 16.
  LineItem obj;
  obj.object = 0;
  // The object gives 20 - 4 = 16 above the baseline and 4 below. Both exceed what either style
  // has, so the result doesn't depend on the style index the item carries.
  m = layout::line_metrics(styles[0], styles, objects, std::vector<LineItem>{obj});
  EXPECT_EQ(m.descent, 4.0f);
  EXPECT_EQ(m.ascent, 16.0f);
}

// Every item folded in with base::fmax, however often its style repeats.
layout::LineMetrics metrics_one_by_one(const ResolvedStyle& d, const layout::StyleTable& styles,
                                       const layout::InlineObject& object,
                                       const std::vector<LineItem>& items) {
  // Starting from the default style means a line without items keeps the default's metrics.
  layout::LineMetrics m{d.size, d.ascent, d.descent, d.line_gap};
  for (const LineItem& item : items) {
    // An index past the table adds no style metrics, but an object on the same item still counts
    // below.
    if (item.style < styles.size()) {
      const ResolvedStyle& s = styles[item.style];
      m.size = base::fmax(m.size, s.size);
      m.line_gap = base::fmax(m.line_gap, s.line_gap);
      m.descent = base::fmax(m.descent, s.descent);
      m.ascent = base::fmax(m.ascent, s.ascent);
    }
    if (item.object >= 0) {
      m.descent = base::fmax(m.descent, object.descent);
      m.ascent = base::fmax(m.ascent, object.height - object.descent);
    }
  }
  return m;
}

TEST(LineMetricsTest, RepeatedStylesFoldAsEveryItemWould) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Equal maxima with either sign of zero, NaN metrics, and an index past
  // the table. Which zero a tie keeps is the compiler's choice per call
  // site, so zeros compare equal here; NaN matches only NaN.
  const layout::StyleTable styles = {style(10, 8, 2), style(12, 10, 3), style(0.0f, -0.0f, 0.0f),
                                     style(-0.0f, 0.0f, -0.0f), style(nan, nan, nan, nan),
                                     style(12, 10, 3, 1)};
  LineItem obj;
  obj.object = 0;
  std::vector<layout::InlineObject> objects(1);
  objects[0].height = 20;
  objects[0].descent = 4;
  // Builds a line from short codes: s >= 0 is an item of style s, and a negative s is object 0
  // with style -s - 1. So -1 is the object with style 0, and -6 is the object with style 5.
  const auto of = [&](std::initializer_list<int> styles_or_object) {
    std::vector<LineItem> items;
    for (int s : styles_or_object) {
      LineItem item = s < 0 ? obj : LineItem{};
      item.style = s < 0 ? static_cast<uint32_t>(-s - 1) : static_cast<uint32_t>(s);
      items.push_back(item);
    }
    return items;
  };
  // Index 9 is past the six styles. Style 5 differs from style 1 only in its line gap of 1, so
  // lines mixing the two show whether the gap is folded in as well.
  const std::vector<std::vector<LineItem>> lines = {
      of({}),           of({0, 0, 0}),       of({0, 1, 0, 1}),     of({1, 1, -1, 1, 1}),
      of({2, 3, 2, 3}), of({3, 3, 2, 2}),    of({4, 0, 4, 1, 4}),  of({0, 9, 9, 0, 9}),
      of({-1, -1, 5}),  of({5, -6, 5, 1, 5}), of({2, 2, -3, 3, 3}), of({3, 0, 3}),
      of({4, 0}),
  };
  const auto same = [](const layout::LineMetrics& a, const layout::LineMetrics& b) {
    // NaN never equals itself, so it needs its own test, while == already treats 0.0 and -0.0 as
    // equal.
    const auto eq = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return eq(a.size, b.size) && eq(a.ascent, b.ascent) && eq(a.descent, b.descent) &&
           eq(a.line_gap, b.line_gap);
  };
  // The zero styles serve as defaults too, because with a default of size 10 the zeros would lose
  // to it and never reach the result. The NaN default covers a fold that starts from NaN.
  for (const ResolvedStyle& d : {styles[0], styles[2], styles[3], styles[4]}) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(same(layout::line_metrics(d, styles, objects, lines[i]),
                       metrics_one_by_one(d, styles, objects[0], lines[i])))
          << "line " << i;
    }
  }
}

TEST(PlaceLineTest, AlignmentShifts) {
  const layout::StyleTable styles = {style(12, 10, 2)};
  struct Case {
    uint8_t alignment;
    float content; // one item of this width from x 0
    bool object;
    float shift;
  };
  // Available width 100.
  const Case cases[] = {
      {0, 40, false, 0},     {1, 40, false, 30},  {2, 40, false, 60},
      {3, 40, false, 0},     {1, 105, false, -5}, // more than 1 point too wide: pulled back
      {1, 100.5f, false, 0}, {2, 105, false, -5}, {2, 105, true, 0}, // an image keeps its start
      {7, 40, false, 0},                                             // unknown alignment: left
  };
  // With 40 of 100 used, centring shifts by 60 / 2 = 30 and right alignment by 60. Alignment 3
  // stays at 0 here because the line has no gaps to widen. Text 5 too wide moves back by the whole
  // 5 even when centred, so that it ends at the right edge; 0.5 too wide is left alone.
  for (const Case& c : cases) {
    Out out;
    std::vector<layout::InlineObject> objects(1);
    objects[0].width = c.content;
    objects[0].height = 10;
    auto items = glyphs({{0, 0}}, c.content);
    if (c.object) {
      items[0].object = 0;
    }
    const float shift = layout::place_line(out.targets, objects, items, styles, 50, 150,
                                           c.alignment, 0, false, 0, 10, 0, layout::kNoOffset);
    EXPECT_FLOAT_EQ(shift, c.shift) << int(c.alignment) << " " << c.content;
    ASSERT_EQ(out.block.leads.size(), 1u);
    EXPECT_FLOAT_EQ(out.block.leads[0].x, 50 + c.shift);
  }
}

TEST(PlaceLineTest, JustifiedLineSpreadsTheFreeSpaceOverItsGaps) {
  const layout::StyleTable styles = {style(12, 10, 2)};
  // Three words of 20 at 0, 30 (1 gap), 60 (2 gaps): content 80 of 100.
  const auto items = glyphs({{0, 0}, {30, 1}, {60, 2}}, 20);
  // The free 20 is shared by 2 gaps, 10 each, and an item moves by 10 times its gap count: 30
  // becomes 40 and 60 becomes 80. The last line of a paragraph keeps its natural positions.
  for (bool last : {false, true}) {
    Out out;
    layout::place_line(out.targets, {}, items, styles, 0, 100, 3, 2, last, 0, 10, 0,
                       layout::kNoOffset);
    ASSERT_EQ(out.block.runs.size(), 1u);
    const auto& g = out.block.runs[0].glyphs;
    EXPECT_FLOAT_EQ(g[1].x, last ? 30 : 40);
    EXPECT_FLOAT_EQ(g[2].x, last ? 60 : 80);
  }
  Out out; // a trailing allowance of 4 is kept free
  layout::place_line(out.targets, {}, items, styles, 0, 100, 3, 2, false, 0, 10, 4,
                     layout::kNoOffset);
  // The allowance leaves 100 - 80 - 4 = 16 free, so 8 per gap, and the third word lands at 60 +
  // 16.
  EXPECT_FLOAT_EQ(out.block.runs[0].glyphs[2].x, 76);
}

TEST(PlaceLineTest, RunsSplitByStyleAndObjectsWithRules) {
  ResolvedStyle sup = style(7.44f, 6, 1.5f);
  // y grows downwards, so a negative shift raises the run.
  sup.baseline_shift = -4.08f;
  sup.underline = true;
  sup.strikethrough = true;
  sup.foreground = udf_model::Color{0x112233};
  ResolvedStyle big = style(40, 30, 8);
  big.underline = true;
  const layout::StyleTable styles = {style(12, 10, 2), sup, big};
  std::vector<LineItem> items = glyphs({{0, 0}, {5, 0}}, 5, 0);
  auto s = glyphs({{10, 0}, {14, 0}}, 4, 1);
  items.insert(items.end(), s.begin(), s.end());
  LineItem obj;
  obj.object = 0;
  obj.x = 18;
  obj.width = 30;
  // Differs from the glyph offsets 0 and 1, so the check below can tell that the object kept its
  // own.
  obj.offset = 9;
  items.push_back(obj);
  auto b = glyphs({{48, 0}}, 10, 2);
  items.insert(items.end(), b.begin(), b.end());
  std::vector<layout::InlineObject> objects(1);
  objects[0].width = 30;
  objects[0].height = 20;
  objects[0].descent = 4;
  objects[0].border = true;

  Out out;
  // Left edge 10, line top 100 and ascent 16 put the baseline at 116. The final 3 is the offset
  // that the line's lead must carry.
  layout::place_line(out.targets, objects, items, styles, 10, 500, 0, 0, true, 100, 16, 0, 3);
  // One run per style. The object between the second and third goes to block.objects and makes no
  // run.
  ASSERT_EQ(out.block.runs.size(), 3u);
  EXPECT_EQ(out.block.runs[0].glyphs.size(), 2u);
  EXPECT_FLOAT_EQ(out.block.runs[1].baseline, 116 - 4.08f);
  ASSERT_EQ(out.block.rules.size(), 3u);
  // Underline of the raised run: under its own baseline, width 0.6 floor.
  EXPECT_FLOAT_EQ(out.block.rules[0].y0, 116 - 4.08f + 0.25f * 1.5f);
  // The rule spans its run, from the first glyph's start at 10 + 10 to the last one's end at 10 +
  // 14 + 4.
  EXPECT_FLOAT_EQ(out.block.rules[0].x0, 20);
  EXPECT_FLOAT_EQ(out.block.rules[0].x1, 28);
  // 5 % of 7.44 would be 0.372, which is below the floor.
  EXPECT_FLOAT_EQ(out.block.rules[0].width, 0.6f);
  EXPECT_EQ(out.block.rules[0].color.rgb, 0x112233u);
  // The strikethrough sits 0.3 of the run's ascent above the run's own raised baseline, not the
  // line's.
  EXPECT_FLOAT_EQ(out.block.rules[1].y0, 116 - 4.08f - 0.3f * 6);
  EXPECT_FLOAT_EQ(out.block.rules[2].width, 2.0f); // 5 % of 40
  ASSERT_EQ(out.block.objects.size(), 1u);
  const auto& o = out.block.objects[0];
  EXPECT_FLOAT_EQ(o.y, 100 + 16 - 20 + 4); // reaches 4 below the baseline
  EXPECT_FLOAT_EQ(o.x, 28);
  EXPECT_EQ(o.offset, 9u);
  ASSERT_EQ(out.block.borders.size(), 1u);
  EXPECT_EQ(out.block.borders[0].sides, layout::kSidesAll);
  EXPECT_EQ(out.block.leads[0].offset, 3u);
}

TEST(EmitLineTest, EmptyLineCarriesCaretAndMarker) {
  const layout::StyleTable styles = {style(12, 10, 3)};
  const std::vector<layout::MarkerGlyph> marker = {{40, 5, 6}, {46, 6, 3}};
  layout::LineContext ctx;
  ctx.styles = &styles;
  ctx.default_style = &styles[0];
  ctx.marker = marker;
  ctx.right = 300;
  ctx.start_offset = 5;
  layout::Block block;
  // The block already holds 7 of height, so the new line has its top at 7, its baseline at 7 + 10
  // = 17 and its bottom at 7 + 13 = 20.
  block.height = 7;
  layout::BrokenLine line;
  line.start_x = 60;
  line.last = true;
  layout::emit_line_into_block(block, ctx, line);
  ASSERT_EQ(block.anchors.size(), 1u);
  // This reference points into block.anchors. The second emit below may add to that list and move
  // its elements, so a must not be read after it.
  const auto& a = block.anchors[0];
  EXPECT_EQ(a.offset, 5u);
  EXPECT_EQ(a.x0, 60);
  EXPECT_EQ(a.x1, 300);
  EXPECT_EQ(a.top, 7);
  EXPECT_EQ(a.height, 13);
  EXPECT_EQ(a.baseline, 17);
  ASSERT_EQ(block.runs.size(), 1u);
  // Marker glyphs are not document text, so they carry no offset.
  EXPECT_EQ(block.runs[0].stored_offset(block.runs[0].glyphs[0]), layout::kNoOffset);
  EXPECT_TRUE(block.leads.empty());
  EXPECT_EQ(block.height, 20);
  EXPECT_EQ(block.line_bottoms, std::vector<float>{20});
  layout::emit_line_into_block(block, ctx, line); // the marker only once
  EXPECT_EQ(block.runs.size(), 1u);
}

TEST(EmitLineTest, EndCaretFollowsTheAlignmentShift) {
  const layout::StyleTable styles = {style(12, 10, 2)};
  layout::LineContext ctx;
  ctx.styles = &styles;
  ctx.default_style = &styles[0];
  ctx.right = 100;
  ctx.alignment = 2;
  const auto items = glyphs({{0, 0}}, 40);
  layout::BrokenLine line;
  line.items = items;
  // The caret after the single glyph: offset 1, at x 45 before the line is shifted.
  line.end_caret = layout::EndCaret{1, 45};
  layout::Pager pager = layout::Pager::make(50, 800, 40, 800, 1, 1);
  // Space above still owed to the page. It moves the line's top from 50 to 60.
  std::optional<float> pending = 10.0f;
  layout::emit_line_onto_page(pager, pending, ctx, line);
  ASSERT_EQ(pager.current.anchors.size(), 1u);
  // Right alignment shifts the line by 100 - 40 = 60, and the caret moves along to 45 + 60. It is
  // not held back at the right edge of 100.
  EXPECT_EQ(pager.current.anchors[0].x0, 105);
  EXPECT_EQ(pager.current.anchors[0].top, 60);
  EXPECT_EQ(pager.y, 72); // 10 + 12 below the space above
}

} // namespace
