// The offset model: spans of paragraphs, empty paragraphs, page breaks,
// tables and regions; run lookup; and the offset upkeep after splices.
#include "editor-core/offsets.h"

#include <gtest/gtest.h>

#include "base/utf.h"
#include "editor-core/testing/raw_state.h"
#include "editor-core/tests/text_doc.h"

namespace editor_core {
namespace {

using editor_test::DocBuilder;
using editor_test::Seg;

TEST(Spans, EmptyParagraphsPageBreaksAndTables) {
  DocBuilder b;
  // The pieces lie end to end: "ab" with its line feed at 0 to 3, the empty paragraph at 3, the
  // page break at 4, "cd" at 5 to 8. An empty cell paragraph still takes one character, so the
  // table's rows hold 3 characters each and span 8 to 14.
  b.para("ab\n").empty().page_break().para("cd\n").table({{{""}, {"", ""}}, {{"x\n"}, {""}}});
  b.para("z\n");
  const auto tops = top_level_spans(b.doc.elements);
  ASSERT_EQ(tops.size(), 6u);
  struct Want {
    Offset start, end;
    bool empty;
  };
  const Want want[] = {{0, 3, false}, {3, 4, true},   {4, 5, false},
                       {5, 8, false}, {8, 14, false}, {14, 16, false}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(tops[i].start, want[i].start) << i;
    EXPECT_EQ(tops[i].end, want[i].end) << i;
    EXPECT_EQ(tops[i].empty_paragraph, want[i].empty) << i;
  }
  const auto paras = paragraph_spans(b.doc.elements);
  // ab, empty, cd, four cell paragraphs plus x, z; the page break has none.
  ASSERT_EQ(paras.size(), 9u);
  EXPECT_TRUE(paras[1].synthetic);
  EXPECT_EQ(paras[1].start, 3u);
  // A cell path reads element, row, cell, paragraph. The table is element 4 because the empty
  // paragraph and the page break count as elements too.
  EXPECT_EQ(paras[3].path, (ParaPath{CellPath{4, 0, 0, 0}}));
  EXPECT_EQ(paras[5].path, (ParaPath{CellPath{4, 0, 1, 1}}));
  EXPECT_EQ(paras[5].start, 10u);
  EXPECT_EQ(paras[6].start, 11u);
  EXPECT_EQ(paras[6].end, 13u);
  EXPECT_EQ(editor_test::consistency(b.editor()), "");
}

TEST(Spans, TableOfEmptyCellsSpansOneCharacterPerParagraph) {
  DocBuilder b;
  b.table({{{""}, {""}}});
  b.para("a\n");
  const auto tops = top_level_spans(b.doc.elements);
  EXPECT_EQ(tops[0].end, 2u);
  EXPECT_EQ(tops[1].start, 2u);
}

TEST(Spans, HeaderStartingWithEmptyParagraphsOwnsTheirLineFeeds) {
  DocBuilder b;
  b.header({"", "Head\n"}).para("Body\n");
  // The header's empty paragraph takes character 0, so "Head" runs from 1 to 6 and the body starts
  // at 6. Not counting that one character would put both one too low.
  const auto paras = paragraph_spans(b.doc.elements);
  ASSERT_EQ(paras.size(), 3u);
  EXPECT_EQ(paras[0].start, 0u);
  EXPECT_EQ(paras[1].start, 1u);
  EXPECT_EQ(paras[2].start, 6u);
}

TEST(Paths, StalePathsResolveToNothing) {
  DocBuilder b;
  b.header({"H\n"}).para("a\n").table({{{"x\n"}}});
  const auto& els = b.doc.elements;
  EXPECT_NE(paragraph_ref(els, TopLevelPath{1}), nullptr);
  EXPECT_EQ(paragraph_ref(els, TopLevelPath{0}), nullptr); // the header is no paragraph
  EXPECT_EQ(paragraph_ref(els, TopLevelPath{9}), nullptr);
  EXPECT_NE(paragraph_ref(els, CellPath{2, 0, 0, 0}), nullptr);
  // Row 0 has a single cell, so cell 1 is out of range. The next lookup fails on the kind of
  // element instead: element 1 is a paragraph and has no cells.
  EXPECT_EQ(paragraph_ref(els, CellPath{2, 0, 1, 0}), nullptr);
  EXPECT_EQ(paragraph_ref(els, CellPath{1, 0, 0, 0}), nullptr);
  EXPECT_NE(paragraph_ref(els, HeaderFooterPath{0, 0, true}), nullptr);
  EXPECT_EQ(paragraph_ref(els, HeaderFooterPath{1, 0, true}), nullptr);
}

TEST(Splice, CharacterOffsetsAndPastTheEnd) {
  struct Case {
    std::string text;
    Offset start, end;
    std::string with, want;
  };
  // Offsets count characters, not bytes. An end past the text is cut to its length, a start past
  // it appends, and a reversed range such as 2 to 1 removes nothing and inserts at its start. In
  // "ağaç dava" 1 to 6 takes out "ğaç d". A cut-off UTF-8 byte counts as one character.
  const Case cases[] = {
      {"şğü", 1, 2, "X", "şXü"}, {"abc", 2, 99, "", "ab"},        {"abc", 7, 7, "d", "abcd"},
      {"İı", 0, 0, "ö", "öİı"},  {"ağaç dava", 1, 6, "", "aava"}, {"x\xC3", 1, 5, "y", "xy"},
      {"şu", 2, 1, "a", "şua"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    splice_buffer(text, c.start, c.end, c.with);
    EXPECT_EQ(text, c.want) << c.text;
  }
}

// Lookups that go on from the one before, and the last character read from
// the end, find what counting from the text's start finds: in plain and
// Turkish text, past the end, going back, and in bytes that are no UTF-8.
TEST(Splice, CharacterLookupsEqualCountingFromTheStart) {
  const std::string texts[] = {
      "",
      "abc\n",
      "Davacı vekili dilekçesinde özetle\nmüvekkilinin işyerinde çalıştığını\n",
      "\x80\x80"
      "ab\xC3",
      std::string(70, 'a') + "ş" + std::string(9, 'b') + "\n",
  };
  // The order mixes steps forward, steps back (40 to 33, 200 to 3) and offsets past the end, all
  // on one lookup object per text. In the last text "ş" is character 70 and takes two bytes, so 71
  // and later give wrong answers if bytes are counted.
  const Offset order[] = {0, 1, 2, 7, 40, 33, 34, 71, 72, 81, 82, 83, 200, 3, 0};
  for (const std::string& text : texts) {
    CharLookup lookup(text);
    for (const Offset i : order) {
      EXPECT_EQ(lookup.at(i), char_at(text, i)) << text << " at " << i;
    }
    const std::size_t count = base::utf8_char_count(text);
    // The empty text is handled apart because count - 1 would wrap around.
    EXPECT_EQ(last_char(text), count == 0 ? 0 : char_at(text, count - 1)) << text;
  }
}

TEST(Upkeep, ShiftClampAndPrune) {
  DocBuilder b;
  b.runs({{"ab"}, {"cd"}, {"ef\n"}});
  auto& els = b.doc.elements;
  // Runs start at 0, 2 and 4. Those from 2 on move; the first lies before the threshold and stays.
  shift_starts(els, 2, -5);
  EXPECT_EQ(els[0].paragraph()->inlines[1].start(), 0u); // clamped at 0
  EXPECT_EQ(els[0].paragraph()->inlines[0].start(), 0u);

  DocBuilder c;
  c.runs({{"ab"}, {"cd"}, {"ef\n"}});
  // Offsets inside the removed range fall to 1 and later ones drop by 3. "cd" is left with length
  // 0 at 1, because clamping does not delete runs.
  clamp_offsets(c.doc.elements, 1, 4); // removes "bcd"
  const auto& in = c.doc.elements[0].paragraph()->inlines;
  EXPECT_EQ(in[0].start(), 0u);
  EXPECT_EQ(in[0].length(), 1u);
  EXPECT_EQ(in[1].start(), 1u);
  EXPECT_EQ(in[1].length(), 0u);
  EXPECT_EQ(in[2].start(), 1u);
  EXPECT_EQ(in[2].length(), 3u);

  auto& p = *c.doc.elements[0].paragraph();
  p.inlines.emplace_back(udf_model::OtherInline{"image", 4, 0, {}});
  p.inlines.emplace_back(udf_model::OtherInline{"formula", 4, 0, {}});
  // Of the three inlines with length 0, the emptied "cd" run and the image go, while the formula
  // stays although it covers no text.
  prune_empty_runs(c.doc.elements);
  ASSERT_EQ(p.inlines.size(), 3u);
  EXPECT_NE(p.inlines[0].run(), nullptr);
  EXPECT_EQ(p.inlines[2].other()->name, "formula");
}

udf_model::AttrMap field_attrs() {
  return {{"$ename", "field"}, {"fieldName", "davali"}, {"urlLinkData", "x"}};
}

TEST(Upkeep, GrowRunAroundFields) {
  udf_model::CharStyle bold;
  bold.bold = true;
  // "ab" field "CD" then "e\n"; n = 1 character spliced in.
  struct Case {
    const char* name;
    Offset at;
    bool extend;
    std::size_t runs;        // runs afterwards
    std::size_t plain_index; // the run holding the new character
  };
  // The field covers 2 to 4. At 4 the new run follows it, at 3 the field is split around it,
  // giving one run more, and at 2 with extend false the character takes its style from the field
  // behind it, not from "ab".
  const Case cases[] = {
      {"after the field", 4, true, 4, 2},
      {"inside the field", 3, true, 5, 2},
      {"before the field", 2, false, 4, 1},
  };
  for (const Case& c : cases) {
    DocBuilder b;
    b.runs({{"ab"}, {"CD", bold, field_attrs()}, {"e\n"}});
    auto& els = b.doc.elements;
    // Starts are shifted first, so growing finds later runs already in place and has just the
    // one-character gap at c.at to cover.
    shift_starts(els, c.at, 1);
    ASSERT_TRUE(grow_run_in_elements(els, c.at, 1, c.extend)) << c.name;
    const auto& in = els[0].paragraph()->inlines;
    ASSERT_EQ(in.size(), c.runs) << c.name;
    const udf_model::Run& plain = *in[c.plain_index].run();
    EXPECT_EQ(plain.start, c.at) << c.name;
    EXPECT_EQ(plain.length, 1u) << c.name;
    EXPECT_FALSE(plain.is_field()) << c.name;
    EXPECT_TRUE(plain.style.bold) << c.name;
    EXPECT_EQ(plain.attrs.count("urlLinkData"), 1u) << c.name;
    // The new run inherits the bold style and the link data but not the field's identity, so typed
    // text does not become part of the field.
    EXPECT_EQ(plain.attrs.count("fieldName"), 0u) << c.name;
  }
  // Inside: the field is cut and its remainder keeps the full attributes.
  DocBuilder b;
  b.runs({{"ab"}, {"CD", bold, field_attrs()}, {"e\n"}});
  shift_starts(b.doc.elements, 3, 1);
  grow_run_in_elements(b.doc.elements, 3, 1, true);
  const auto& in = b.doc.elements[0].paragraph()->inlines;
  EXPECT_EQ(in[1].length(), 1u);
  EXPECT_EQ(in[3].start(), 4u);
  EXPECT_EQ(in[3].length(), 1u);
  EXPECT_TRUE(in[3].run()->is_field());
}

TEST(Runs, RunsInWithGapsMergesAndEnd) {
  udf_model::CharStyle red;
  red.foreground = udf_model::Color{0xFF0000};
  DocBuilder b;
  b.runs({{"ab", red}, {"cd", red}, {"ef\n"}});
  // Leave characters 6.. without a run.
  b.doc.text += "gh";
  Editor ed = b.editor();
  // The end is cut to the text's length. The two red runs merge into one segment, and "gh", which
  // no run covers, counts as default style and so merges with "ef" and its line feed.
  const auto segs = runs_in_with(ed, 1, 100);
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[0].text, "bcd");
  EXPECT_EQ(segs[0].style, red);
  EXPECT_EQ(segs[1].text, "ef\ngh");
  EXPECT_EQ(segs[1].style, udf_model::CharStyle{});
  EXPECT_TRUE(runs_in_with(ed, 3, 3).empty());

  std::optional<udf_model::CharStyle> style;
  run_style_covering::walk(ed.document().elements, 1, style);
  EXPECT_EQ(style, red);
  std::optional<CharData> data;
  char_data_at::walk(ed.document().elements, 7, data);
  EXPECT_FALSE(data);
}

TEST(State, RegionOwnerAndSelectionRanges) {
  DocBuilder b;
  b.header({"H1\n", "H2\n"}).para("Body\n").footer({"F\n"});
  Editor ed = b.editor();
  editor_testing::raw(ed).region_ = Region::Header;
  // Offset 8 lies in the body (6 to 11), yet with the header region set the owner is the header's
  // last paragraph, at 3 to 6.
  const auto owner = ed.region_owner(8);
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->path, (ParaPath{HeaderFooterPath{0, 1, true}}));
  editor_testing::raw(ed).region_ = Region::Footer;
  EXPECT_FALSE(ed.region_owner(3));

  editor_testing::place(ed, 9, 5);
  editor_testing::raw(ed).extra_ranges_ = {{5, 5}, {1, 2}};
  // The backward selection is turned into {5, 9}. Ranges are ordered by start alone, so on the tie
  // at 5 the main selection stays ahead of {5, 5}.
  const std::vector<Range> want = {{1, 2}, {5, 9}, {5, 5}};
  EXPECT_EQ(ed.selection_ranges(), want);
  EXPECT_EQ(ed.selection_bounds(), (Range{5, 9}));
  EXPECT_EQ(ed.text_len(), 13u);
}

} // namespace
} // namespace editor_core
