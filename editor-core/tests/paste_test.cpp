// Paste fragments: text pieces, list codes, tab grids, paragraphs pasted into
// text, tables pasted as new tables and into existing cells (with row
// growth), styles and lists of pasted runs, the fragment of a selection, and
// one undo step per paste with a consistent document after it.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/utf.h"
#include "editor-core/editor.h"
#include "editor-core/offsets.h"
#include "editor-core/paste.h"
#include "editor-core/tables.h"
#include "editor-core/testing/checker.h"
#include "editor-core/testing/raw_state.h"
#include "editor-core/tests/text_doc.h"

namespace editor_core {
namespace {

using udf_model::CharStyle;
using udf_model::Document;
using udf_model::Paragraph;
using udf_model::ParagraphStyle;

// Texts come without their line feeds; tables have cell borders and cell
// paragraphs indented as the editor makes them.
struct DocBuilder : editor_test::DocBuilder {
  DocBuilder()
      : editor_test::DocBuilder({.add_line_feed = true,
                                 .table_attrs = {{"border", "borderCell"}},
                                 .cell_style = editor_test::indented_cell()}) {}
  // Hides the two-offset form of the base: anchor and head are the same, so the tests start with
  // no selection.
  Editor editor(Offset caret) const { return editor_test::DocBuilder::editor(caret, caret); }
};

RunSeg seg(std::string text, CharStyle style = {}, udf_model::AttrMap attrs = {}) {
  return RunSeg{std::move(text), std::move(style), std::move(attrs)};
}

// Style and list_code stay unset unless given. An unset style is not the same as a default
// ParagraphStyle{}, which is a value the paste can apply.
PastePara pp(std::vector<RunSeg> runs, std::optional<ParagraphStyle> style = std::nullopt,
             std::optional<std::string> list_code = std::nullopt, uint8_t level = 1) {
  PastePara p;
  p.runs = std::move(runs);
  p.style = std::move(style);
  p.list_code = std::move(list_code);
  p.level = level;
  return p;
}

// Even for "" this makes one run, with empty text, whereas pp({}) makes a paragraph with no runs
// at all.
PastePara text_pp(const std::string& text) {
  return pp({seg(text)});
}

// Each cell gets exactly one paragraph. Rows may differ in length, which the tests use to check
// padding, and the weights and border stay at their defaults for the caller to set.
PasteTable grid(const std::vector<std::vector<std::string>>& cells) {
  PasteTable t;
  for (const auto& row : cells) {
    t.rows.emplace_back();
    for (const auto& text : row) {
      t.rows.back().push_back({text_pp(text)});
    }
  }
  return t;
}

// The texts of the cells of the table at element index t, "a|b/c|d".
std::string table_texts(const Editor& ed, std::size_t t) {
  const udf_model::Table* table = ed.document().elements.at(t).table();
  if (table == nullptr) {
    return "(no table)";
  }
  const std::vector<ParaSpan> spans = paragraph_spans(ed.document().elements);
  std::string out;
  for (std::size_t r = 0; r < table->rows.size(); ++r) {
    if (r > 0) {
      out += "/";
    }
    for (std::size_t c = 0; c < table->rows[r].cells.size(); ++c) {
      if (c > 0) {
        out += "|";
      }
      // A cell without a range adds nothing between its separators, so it reads the same as an
      // empty cell.
      const auto range = table_text::cell_range(spans, editor_core::TableRef{t}, r, c);
      if (range) {
        // The range includes the line feed of the cell's last paragraph, hence the - 1. Line feeds
        // left inside separate paragraphs and are shown as "~", so a cell of two paragraphs reads
        // "p1~p2".
        std::string cell(ed.document().text.substr(range->first, range->second - range->first - 1));
        for (char& ch : cell) {
          ch = ch == '\n' ? '~' : ch;
        }
        out += cell;
      }
    }
  }
  return out;
}

// Element i must exist and be a paragraph: the pointer is dereferenced without a check, so tests
// that also hold tables have to pick the index with care.
const Paragraph& top_para(const Editor& ed, std::size_t i) {
  return *ed.document().elements.at(i).paragraph();
}

std::string attr(const Paragraph& p, std::string_view key) {
  const auto it = p.attrs.find(key);
  // A marker text rather than "" keeps a missing attribute apart from one stored with an empty
  // value.
  return it == p.attrs.end() ? "(none)" : it->second.str();
}

void expect_consistent(const Editor& ed) {
  const auto problem = editor_testing::check_document(ed);
  // The message is evaluated when the expectation fails, and then problem holds a value, so the
  // dereference does not touch an empty optional.
  EXPECT_FALSE(problem.has_value()) << *problem;
}

// Pastes, then checks the document and that one undo step restores it.
void paste_and_check(Editor& ed, std::vector<PasteBlock> blocks, Editor::PasteLists mode) {
  const std::string text_before = ed.document().text;
  const auto elements_before = ed.document().elements;
  const std::size_t undo_before = ed.undo_history().size();
  ed.insert_fragment_blocks_as(std::move(blocks), mode);
  expect_consistent(ed);
  EXPECT_EQ(ed.undo_history().size(), undo_before + 1);
  EXPECT_TRUE(ed.is_dirty());
  EXPECT_FALSE(ed.typing());
  // Undo runs on a copy, which leaves ed in its pasted state for the caller. Text and elements are
  // both compared, as restored text alone would not reveal run offsets or styles left behind.
  Editor copy = ed;
  copy.undo_step();
  EXPECT_EQ(copy.document().text, text_before);
  EXPECT_TRUE(copy.document().elements == elements_before);
}

TEST(PasteText, SplitKeepNewlines) {
  // "|" stands for a line-feed piece.
  const struct {
    std::string text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a\r\nb", {"a", "|", "b"}},
      {"\n\n", {"|", "|"}},
      {"", {}},
      {"\r", {}},
      {"ab\n", {"ab", "|"}},
      {"ğü\nx\ry", {"ğü", "|", "xy"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    // Carriage returns vanish without splitting the text, so "x\ry" is one piece "xy" and a lone
    // "\r" yields none. Two line feeds in a row give two break pieces with no empty text piece
    // between them.
    for (const TextPiece& piece : split_keep_newlines(c.text)) {
      EXPECT_TRUE(!piece.line_break || piece.text.empty());
      got.push_back(piece.line_break ? "|" : piece.text);
    }
    EXPECT_EQ(got, c.pieces) << c.text;
  }
}

TEST(PasteList, ApplyPasteList) {
  const struct {
    std::string code;
    uint8_t level;
    bool bulleted, numbered;
    std::string number_type, list_level;
  } cases[] = {
      {"a)", 1, false, true, "NUMBER_TYPE_CHAR_SMALL_PARANTHESE", "(none)"},
      {"a)", 7, false, true, "NUMBER_TYPE_CHAR_SMALL_PARANTHESE", "4"},
      {"1.", 2, false, true, "(none)", "2"},
      {"1)", 1, false, true, "NUMBER_TYPE_NUMBER_PARANTHESE", "(none)"},
      {"I.", 3, false, true, "NUMBER_TYPE_ROMAN_BIG_DOT", "3"},
      {"A.", 0, false, true, "NUMBER_TYPE_CHAR_BIG_DOT", "(none)"},
      {"i)", 1, false, true, "NUMBER_TYPE_ROMAN_SMALL_PARANTHESE", "(none)"},
      {"NUMBER_TYPE_ROMAN_SMALL_DOT", 12, false, true, "NUMBER_TYPE_ROMAN_SMALL_DOT", "9"},
      {"\u2022", 2, true, false, "OLD", "2"}, // a bullet leaves NumberType alone
      {"", 1, false, true, "(none)", "(none)"},
      {"b.", 5, false, true, "(none)", "4"}, // unreadable: default numbering
  };
  // Levels 0 and 1 are stored as no ListLevel at all. Higher ones are capped: 7 with "a)" becomes
  // 4, while 12 with a full NUMBER_TYPE name becomes 9. "1." is the default numbering and is
  // stored without a NumberType, as are an empty code and one that cannot be read.
  for (const auto& c : cases) {
    Paragraph p;
    // The paragraph starts with the opposite bullet flag and with old attribute values, so a call
    // that sets or removes nothing shows up. A "(none)" below therefore means the old value was
    // erased, not that it was never there.
    p.style.bulleted = !c.bulleted;
    p.attrs["NumberType"] = "OLD";
    p.attrs["ListLevel"] = "3";
    apply_paste_list(p, c.code, c.level);
    EXPECT_EQ(p.style.bulleted, c.bulleted) << c.code;
    EXPECT_EQ(p.style.numbered, c.numbered) << c.code;
    EXPECT_EQ(attr(p, "NumberType"), c.number_type) << c.code;
    // The level is a uint8_t and would print as a raw character without the cast.
    EXPECT_EQ(attr(p, "ListLevel"), c.list_level) << c.code << " " << int(c.level);
  }
}

TEST(PasteTabs, ExtendTabGrid) {
  const struct {
    std::vector<float> stops;
    float step;
    bool done;
    std::vector<float> added;
  } cases[] = {
      {{100}, 72, true, {144, 216, 288, 360, 432, 504}},
      {{530}, 72, false, {}},
      {{100}, 5, false, {}},
      {{}, 72, false, {}},
      {{40, 10}, 100, true, {100, 200, 300, 400, 500}},
      {{504}, 36, true, {540}},
      {{100}, std::numeric_limits<float>::quiet_NaN(), false, {}},
      // A stored stop that is not a number: nothing to extend from.
      {{std::numeric_limits<float>::quiet_NaN()}, 72, false, {}},
  };
  // New stops are the multiples of the step that lie beyond the farthest stored stop, up to and
  // including 540. From 100 with step 72 that is 144 to 504, since 576 is too far; from 530 none
  // fits. The stored stops need not be sorted: {40, 10} counts from 40. A step of 5 is refused
  // although 105 would fit.
  for (const auto& c : cases) {
    ParagraphStyle ps;
    for (float s : c.stops) {
      ps.tabs.push_back({s, 0, 0});
    }
    DocBuilder b;
    b.para("abc", ps);
    Editor ed = b.editor(1);
    EXPECT_EQ(ed.extend_tab_grid(c.step), c.done) << c.step;
    std::vector<float> added;
    // Added stops are appended behind the stored ones, so reading from the old count on gives just
    // the new ones.
    for (std::size_t i = c.stops.size(); i < top_para(ed, 0).style.tabs.size(); ++i) {
      added.push_back(top_para(ed, 0).style.tabs[i].position);
      EXPECT_EQ(top_para(ed, 0).style.tabs[i].kind, 0);
    }
    EXPECT_EQ(added, c.added) << c.step;
    // A refused call must leave no trace: no undo step and no dirty flag.
    EXPECT_EQ(ed.undo_history().size(), c.done ? 1u : 0u);
    EXPECT_EQ(ed.is_dirty(), c.done);
  }
}

TEST(PasteTabs, WordTabGrid) {
  DocBuilder b;
  b.para("abc");
  Editor ed = b.editor(0);
  ASSERT_TRUE(ed.apply_word_tab_grid());
  const auto& tabs = top_para(ed, 0).style.tabs;
  // The grid has a stop every 36 up to 540, and 540 / 36 = 15.
  ASSERT_EQ(tabs.size(), 15u);
  EXPECT_EQ(tabs.front().position, 36);
  EXPECT_EQ(tabs.back().position, 540);
  EXPECT_EQ(ed.undo_history().size(), 1u);
  EXPECT_FALSE(ed.apply_word_tab_grid()); // it has stops now
  EXPECT_EQ(ed.undo_history().size(), 1u);
}

TEST(PasteParagraphs, IntoTheMiddleOfAParagraph) {
  ParagraphStyle own;
  own.alignment = 3;
  ParagraphStyle second;
  second.alignment = 2;
  second.left_indent = 20;
  DocBuilder b;
  b.para("Hello world", own);
  Editor ed = b.editor(5);
  // The paragraph is split at the caret: "A" joins the text before it, and "B" opens a new
  // paragraph that takes over the tail " world". That paragraph wears the style of the pasted
  // block, not the one it was split from.
  paste_and_check(ed, {text_pp("A"), pp({seg("B")}, second)}, Editor::kPasteListsAsTheyCome);
  EXPECT_EQ(ed.document().text, "HelloA\nB world\n");
  ASSERT_EQ(ed.document().elements.size(), 2u);
  EXPECT_EQ(top_para(ed, 0).style.alignment, 3); // the caret paragraph keeps its own
  EXPECT_EQ(top_para(ed, 1).style.alignment, 2);
  EXPECT_EQ(top_para(ed, 1).style.left_indent, 20);
  // "HelloA" and its line feed make 7 characters and "B" one more, so the caret sits right after
  // the pasted text and before the old tail.
  EXPECT_EQ(ed.head(), 8u);
}

TEST(PasteParagraphs, StyledParagraphIntoAnEmptyOne) {
  ParagraphStyle ps;
  ps.alignment = 1;
  ps.left_indent = 12;
  ps.first_line_indent = 6;
  ps.tabs = {{50, 2, 0}};
  DocBuilder b;
  b.para("").para("next");
  Editor ed = b.editor(0);
  // A single block pasted into an empty paragraph fills it and hands over its whole style, tabs
  // included. No second line feed appears, so "next" stays the second paragraph.
  paste_and_check(ed, {pp({seg("Başlık")}, ps)}, Editor::kPasteListsAsTheyCome);
  EXPECT_EQ(ed.document().text, "Başlık\nnext\n");
  EXPECT_TRUE(top_para(ed, 0).style == ps);
  // Into a paragraph with text, the first block takes no style.
  DocBuilder c;
  c.para("abc");
  Editor other = c.editor(1);
  paste_and_check(other, {pp({seg("X")}, ps)}, Editor::kPasteListsAsTheyCome);
  EXPECT_EQ(other.document().text, "aXbc\n");
  EXPECT_EQ(top_para(other, 0).style.alignment, 0);
}

TEST(PasteParagraphs, RunStylesAndAttributes) {
  CharStyle red = CharStyle{};
  red.family = "Arial";
  red.size = 14;
  red.bold = true;
  red.foreground = {0xFF0000};
  DocBuilder b;
  b.para("ab");
  Editor ed = b.editor(1);
  paste_and_check(ed, {pp({seg("X", red, {{"urlLinkData", "https://a.example"}}), seg("y")})},
                  Editor::kPasteListsAsTheyCome);
  EXPECT_EQ(ed.document().text, "aXyb\n");
  const auto segs = runs_in_with(ed, 0, 5);
  // "y" came without a style, and it takes neither the red style nor the link of the "X" before
  // it. It ends up equal to the "b" that follows, so the two read back as one segment.
  ASSERT_EQ(segs.size(), 3u);
  EXPECT_EQ(segs[0].text, "a");
  EXPECT_EQ(segs[1].text, "X");
  EXPECT_TRUE(segs[1].style == red);
  EXPECT_EQ(segs[1].attrs.at("urlLinkData"), "https://a.example");
  EXPECT_EQ(segs[2].text, "yb\n");
  EXPECT_TRUE(segs[2].style == CharStyle{});
  EXPECT_TRUE(segs[2].attrs.empty());
}

TEST(PasteLists, ModesOfPastedLists) {
  ParagraphStyle numbered;
  numbered.numbered = true;
  ParagraphStyle bulleted;
  bulleted.bulleted = true;
  // A lambda, because paste_and_check consumes its blocks: each mode gets a freshly built list of
  // two numbered items and one bullet.
  const auto blocks = [&] {
    return std::vector<PasteBlock>{pp({seg("bir")}, numbered, "a)", 2),
                                   pp({seg("iki")}, numbered, "a)", 2),
                                   pp({seg("nokta")}, bulleted, "\u2022", 1)};
  };
  {
    DocBuilder b;
    b.para("");
    Editor ed = b.editor(0);
    // In this mode the list data of the blocks goes into paragraph flags and attributes, and no
    // marker is written into the text.
    paste_and_check(ed, blocks(), Editor::kPasteListsAsTheyCome);
    EXPECT_EQ(ed.document().text, "bir\niki\nnokta\n");
    EXPECT_TRUE(top_para(ed, 0).style.numbered);
    EXPECT_EQ(attr(top_para(ed, 1), "NumberType"), "NUMBER_TYPE_CHAR_SMALL_PARANTHESE");
    EXPECT_EQ(attr(top_para(ed, 1), "ListLevel"), "2");
    EXPECT_TRUE(top_para(ed, 2).style.bulleted);
  }
  {
    DocBuilder b;
    b.para("");
    Editor ed = b.editor(0);
    paste_and_check(ed, blocks(), Editor::kPasteListsAsTyped);
    // Typed markers: numbered at level 2 under the a) format, then a bullet.
    EXPECT_FALSE(top_para(ed, 0).style.numbered);
    EXPECT_FALSE(top_para(ed, 2).style.bulleted);
    // The marker is now plain text ahead of a tab. Just the tab and the words are matched, so the
    // exact form of the marker is left open here.
    EXPECT_NE(ed.document().text.find("\tbir\n"), std::string::npos) << ed.document().text;
    EXPECT_NE(ed.document().text.find("\tnokta\n"), std::string::npos) << ed.document().text;
    EXPECT_EQ(attr(top_para(ed, 0), "NumberType"), "(none)");
  }
  {
    DocBuilder b;
    b.para("");
    Editor ed = b.editor(0);
    // The reverse direction: the numbers arrive as typed text, and the paste has to strip "1." and
    // its tab and set the numbered flag in their place.
    std::vector<PasteBlock> typed = {pp({seg("1.\tbir")}, ParagraphStyle{}),
                                     pp({seg("2.\tiki")}, ParagraphStyle{})};
    paste_and_check(ed, std::move(typed), Editor::kPasteListsAsAttributes);
    EXPECT_EQ(ed.document().text, "bir\niki\n");
    EXPECT_TRUE(top_para(ed, 0).style.numbered);
    EXPECT_TRUE(top_para(ed, 1).style.numbered);
  }
}

// Renumbering after the paste shortens the marker before the caret: the
// caret stays after the pasted text, not past the paragraph's end.
TEST(PasteLists, RenumberingKeepsTheCaretAfterThePastedText) {
  DocBuilder b;
  b.para("1.1.\tabc");
  // "1.1." with its tab and "abc" is 8 characters, so the caret starts at the end of the
  // paragraph. Pasting "x" moves it to 9, and renumbering "1.1." to "1." takes away two characters
  // in front of it, which gives 7.
  Editor ed = b.editor(8);
  paste_and_check(ed, {pp({seg("x")}, ParagraphStyle{})}, Editor::kPasteListsAsTheyCome);
  EXPECT_EQ(ed.document().text, "1.\tabcx\n");
  EXPECT_EQ(ed.head(), 7u);
  EXPECT_EQ(ed.anchor(), 7u);
}

TEST(PasteTables, NewTableOutsideTables) {
  const struct {
    std::vector<float> weights;
    std::string column_spans;
  } cases[] = {
      {{1, 2, 3}, "1,2,3"},
      {{1.5f, 0.25f, 3}, "1.5,0.25,3"},
      {{1, 2}, "(none)"},
      {{1, 0, 2}, "(none)"},
  };
  for (const auto& c : cases) {
    DocBuilder b;
    b.para("ab");
    Editor ed = b.editor(2);
    // The second row has one cell, so the paste must fill it up to the three columns of the widest
    // row; it reads "d||" below.
    PasteTable t = grid({{"a", "b", "c"}, {"d"}});
    t.weights = c.weights;
    t.border = "borderNone";
    paste_and_check(ed, {t}, Editor::kPasteListsAsTheyCome);
    ASSERT_GE(ed.document().elements.size(), 2u);
    const udf_model::Table* table = ed.document().elements[1].table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->column_count, 3);
    EXPECT_EQ(table->attrs.at("border"), "borderNone");
    const auto it = table->attrs.find("columnSpans");
    EXPECT_EQ(it == table->attrs.end() ? "(none)" : it->second.str(), c.column_spans);
    EXPECT_EQ(table_texts(ed, 1), "a|b|c/d||");
  }
}

TEST(PasteTables, IntoExistingCells) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> table;
    std::size_t caret_row, caret_cell;
    std::vector<PasteBlock> blocks;
    std::string cells;
  };
  std::vector<Case> cases;
  // A table that comes first in the fragment is laid over the existing cells, starting at the
  // caret cell and going right and down. Cells outside its area keep their text.
  cases.push_back({"2x2 into the top-left of 3x3",
                   {{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}},
                   0,
                   0,
                   {grid({{"1", "2"}, {"3", "4"}})},
                   "1|2|c/3|4|f/g|h|i"});
  // Rows can grow but columns cannot: from the last column just "1" has a place, and "2" and "3"
  // are dropped instead of wrapping into the next row.
  cases.push_back({"1x3 into the last cell of a row",
                   {{"a", "b", "c"}, {"d", "e", "f"}},
                   0,
                   2,
                   {grid({{"1", "2", "3"}})},
                   "a|b|1/d|e|f"});
  // With text ahead of the table, "x" goes into the caret cell and the table starts in the row
  // below. The caret is in the last row, so three rows are appended, and their second column stays
  // empty.
  cases.push_back({"second block: rows appended",
                   {{"a", "b"}, {"c", "d"}},
                   1,
                   0,
                   {text_pp("x"), grid({{"1"}, {"2"}, {"3"}})},
                   "a|b/xc|d/1|/2|/3|"});
  // Text behind the table goes on as a new paragraph in the last cell that was filled, not in the
  // cell where the caret began.
  cases.push_back({"followed by a paragraph",
                   {{"a", "b"}, {"c", "d"}},
                   0,
                   0,
                   {grid({{"1", "2"}}), text_pp("after")},
                   "1|2~after/c|d"});
  // The pasted paragraphs replace the whole content of the cell; nothing of "long text" survives
  // around them.
  cases.push_back({"multi-paragraph cell replaced",
                   {{"long text", "b"}},
                   0,
                   0,
                   {PasteTable{{{{text_pp("p1"), text_pp("p2")}}}, {}, {}}},
                   "p1~p2|b"});
  cases.push_back({"empty fragment cell empties the cell",
                   {{"a", "b"}},
                   0,
                   0,
                   {PasteTable{{{{}, {text_pp("2")}}}, {}, {}}},
                   "|2"});
  for (Case& c : cases) {
    DocBuilder b;
    b.para("intro").grid(c.table).para("end");
    Editor probe = b.editor(0);
    // The probe editor is used just to turn a row and cell into an offset. The paste itself runs
    // on a fresh editor, so moving the caret leaves nothing behind in its state or history.
    probe.caret_into_cell(1, c.caret_row, c.caret_cell);
    Editor ed = b.editor(probe.head());
    paste_and_check(ed, std::move(c.blocks), Editor::kPasteListsAsTheyCome);
    EXPECT_EQ(table_texts(ed, 1), c.cells) << c.name;
    // Pasting inside a table adds no top-level element: intro, table and end remain three.
    EXPECT_EQ(ed.document().elements.size(), 3u) << c.name;
  }
}

TEST(PasteTables, EmptyParagraphsAroundATableAreDroppedInCells) {
  DocBuilder b;
  b.para("intro").grid({{"a", "b"}}).para("end");
  Editor probe = b.editor(0);
  probe.caret_into_cell(1, 0, 0);
  Editor ed = b.editor(probe.head());
  // Both forms of an empty paragraph are covered, one with no runs and one with a run of empty
  // text. If either were kept, it would show as a "~" in a cell.
  paste_and_check(ed, {pp({}), grid({{"1", "2"}}), pp({seg("")})}, Editor::kPasteListsAsTheyCome);
  EXPECT_EQ(table_texts(ed, 1), "1|2");
}

TEST(PasteTables, InAHeaderComeInAsParagraphs) {
  DocBuilder b;
  b.para("Üst");
  udf_model::OtherElement header;
  header.name = "header";
  // The finished paragraph is moved out of the list first and its slot then overwritten by the
  // header that owns it. Its run offsets stay right because the text itself has not moved.
  header.children.push_back(std::move(b.doc.elements.back()));
  b.doc.elements.back() = std::move(header);
  b.para("gövde");
  Editor ed = b.editor(1);
  editor_testing::raw(ed).region_ = Region::Header;
  paste_and_check(ed, {grid({{"1", "2"}})}, Editor::kPasteListsAsTheyCome);
  // No table is made in a header. The two cells become two paragraphs that split "Üst" at the
  // caret, and the caret ends after "2", at offset 4.
  EXPECT_EQ(ed.document().text, "Ü1\n2st\ngövde\n");
  EXPECT_EQ(ed.document().elements.size(), 2u);
  EXPECT_EQ(ed.document().elements[0].other()->children.size(), 2u);
  EXPECT_EQ(ed.head(), 4u);
}

TEST(PasteSelection, FragmentOfTheSelection) {
  ParagraphStyle bullet;
  bullet.bulleted = true;
  ParagraphStyle numbered;
  numbered.numbered = true;
  DocBuilder b;
  b.para("madde", bullet).para("sayı", numbered).para("düz");
  Editor ed = b.editor(0);
  udf_model::Paragraph& first = *editor_testing::raw(ed).doc_.elements[0].paragraph();
  // The blanks around the number are deliberate input: the level must still be read as 2.
  first.attrs["ListLevel"] = " 2 ";
  editor_testing::raw(ed).doc_.elements[1].paragraph()->attrs["NumberType"] =
      "NUMBER_TYPE_ROMAN_BIG_DOT";
  editor_testing::place(ed, 2, base::utf8_char_count("madde\nsayı\nd"));
  const auto blocks = ed.selected_blocks();
  ASSERT_EQ(blocks.size(), 3u);
  const PastePara* a = blocks[0].para();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->list_code, "\u2022");
  EXPECT_EQ(a->level, 2);
  ASSERT_EQ(a->runs.size(), 1u);
  // The selection starts two characters into the paragraph, yet the fragment keeps the paragraph's
  // list code and level.
  EXPECT_EQ(a->runs[0].text, "dde"); // the line feed is left out
  ASSERT_NE(blocks[1].para(), nullptr);
  // Numbering travels under its full type name, a form apply_paste_list also accepts, while a
  // bullet travels as the bullet character.
  EXPECT_EQ(blocks[1].para()->list_code, "NUMBER_TYPE_ROMAN_BIG_DOT");
  EXPECT_EQ(blocks[1].para()->runs.at(0).text, "sayı");
  ASSERT_NE(blocks[2].para(), nullptr);
  EXPECT_FALSE(blocks[2].para()->list_code.has_value());
  EXPECT_EQ(blocks[2].para()->runs.at(0).text, "d");
}

TEST(PasteSelection, TableCellsRoundTrip) {
  DocBuilder b;
  b.para("intro").grid({{"a", "b", "c"}, {"d", "e", "f"}}).para("end");
  // The entry that is no number is skipped and blanks are ignored, so three weights remain. They
  // are passed on whole, although each selected row has two cells.
  b.doc.elements[1].table()->attrs["columnSpans"] = "1, 2,x,3";
  Editor ed = b.editor(0);
  // From inside "b" to inside "e": cells b, c, d, e.
  editor_testing::place(ed, base::utf8_char_count("intro\na\n"), base::utf8_char_count("intro\na\nb\nc\nd\n") + 1);
  const auto blocks = ed.selected_blocks();
  ASSERT_EQ(blocks.size(), 1u);
  const PasteTable* t = blocks[0].table();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->weights, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(t->border, "borderCell");
  ASSERT_EQ(t->rows.size(), 2u);
  // The first row gives b and c and the second d and e. Cells outside the selection are left out,
  // not kept as blanks, so the second row's cells move to the first column when pasted.
  EXPECT_EQ(t->rows[0].size(), 2u);
  EXPECT_EQ(t->rows[1].size(), 2u);
  EXPECT_EQ(t->rows[1][1].at(0).runs.at(0).text, "e");

  // Pasted after "end" it becomes a 2 x 2 table with the same texts.
  editor_testing::raw(ed).anchor_ = editor_testing::raw(ed).head_ =
      base::utf8_char_count(editor_testing::raw(ed).doc_.text) - 1;
  paste_and_check(ed, blocks, Editor::kPasteListsAsTheyCome);
  std::size_t last_table = 0;
  // The place of the new table among the elements is searched for rather than assumed. The
  // original stays at index 1, so a result above 1 proves that a second table was made.
  for (std::size_t i = 0; i < ed.document().elements.size(); ++i) {
    if (ed.document().elements[i].table() != nullptr) {
      last_table = i;
    }
  }
  EXPECT_GT(last_table, 1u);
  EXPECT_EQ(table_texts(ed, last_table), "b|c/d|e");
}

TEST(PasteUndo, OneStepAndNothingForAnEmptyList) {
  DocBuilder b;
  b.para("abc");
  Editor ed = b.editor(1);
  // An empty list must be a complete no-op, so that an empty clipboard costs the user no undo
  // step.
  ed.insert_fragment_blocks({});
  EXPECT_TRUE(ed.undo_history().empty());
  EXPECT_FALSE(ed.is_dirty());
  // A selection is replaced by the paste, still as one step.
  editor_testing::place(ed, 0, 2);
  paste_and_check(ed, {text_pp("X"), text_pp("Y"), grid({{"t"}})}, Editor::kPasteListsAsTheyCome);
  // "ab" is replaced, and the rest of the paragraph, "c", stays with "Y". The table comes after
  // that whole paragraph and does not cut it in two.
  EXPECT_EQ(ed.document().text.substr(0, 5), "X\nYc\n");
}

} // namespace
} // namespace editor_core

namespace editor_core {
namespace {

// Seeded pastes at random places of a document with text, lists and a table;
// the document must stay consistent after every paste and every undo.
TEST(PasteRandom, PastesKeepTheDocumentConsistent) {
  ParagraphStyle bullet;
  bullet.bulleted = true;
  CharStyle bold;
  bold.bold = true;
  ParagraphStyle right;
  right.alignment = 2;
  right.tabs = {{72, 1, 0}};
  PastePara styled = pp({seg("kalın", bold), seg("\tdüz")}, right, "a)", 2);
  PasteTable table = grid({{"1", "2"}, {"3"}});
  table.weights = {1, 3};
  const std::vector<std::vector<PasteBlock>> fragments = {
      {text_pp("tek")},
      {styled, text_pp("iki")},
      {table},
      {text_pp("önce"), table, pp({}), styled},
      {pp({}), table, pp({})},
      {PasteTable{{{{}, {}}}, {}, {}}},
  };
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    // Even seeds: a header before and a footer after the body (edited in the
    // body only: pastes into a header are a case of their own above).
    const bool regions = seed % 2 == 0;
    DocBuilder b;
    if (regions) {
      // The header must come first, because its text has to lie ahead of the body's in the shared
      // buffer.
      b.para("Üst bilgi");
      udf_model::OtherElement header;
      header.name = "header";
      header.children.push_back(std::move(b.doc.elements.back()));
      b.doc.elements.back() = std::move(header);
    }
    b.para("Birinci paragraf", bullet).para("ikinci").grid({{"a", "b"}, {"c", "d"}}).para("son");
    if (regions) {
      b.para("Alt bilgi");
      udf_model::OtherElement footer;
      footer.name = "footer";
      footer.children.push_back(std::move(b.doc.elements.back()));
      b.doc.elements.back() = std::move(footer);
    }
    // With a header present the caret starts at the first character of the body, offset 10.
    Editor ed = b.editor(regions ? base::utf8_char_count("Üst bilgi\n") : 0);
    uint32_t state = seed;
    const auto next = [&](uint32_t n) {
      state = state * 1664525u + 1013904223u;
      // The low 8 bits are dropped, as they repeat after short cycles in a generator that wraps at
      // a power of two. The result lies in 0 to n - 1, and n = 0 is caught before the division.
      return n == 0 ? 0 : (state >> 8) % n;
    };
    for (int step = 0; step < 150; ++step) {
      const Offset len = base::utf8_char_count(ed.document().text);
      const Offset a = next(static_cast<uint32_t>(len + 1));
      // Offsets run up to and including len, the very end of the text. About one step in four asks
      // for a range, possibly a backward one; the rest place a plain caret.
      ed.set_selection(a, next(4) == 0 ? next(static_cast<uint32_t>(len + 1)) : a);
      const uint32_t op = next(5);
      std::string what;
      if (op == 0) {
        what = "copy and paste";
        auto blocks = ed.selected_blocks();
        // The caret moves after the copy and before the paste, so the fragment lands somewhere
        // else. Copying changes no text, so len still holds.
        ed.set_caret(next(static_cast<uint32_t>(len + 1)));
        ed.insert_fragment_blocks_as(std::move(blocks), static_cast<Editor::PasteLists>(next(3)));
      } else if (op == 1 || op == 2) {
        what = "paste fragment";
        ed.insert_fragment_blocks_as(fragments[next(static_cast<uint32_t>(fragments.size()))],
                                     static_cast<Editor::PasteLists>(next(3)));
      } else if (op == 3) {
        what = "tab grid";
        if (next(2) == 0) {
          ed.apply_word_tab_grid();
        } else {
          // Steps from 0 to 99 include small ones that are refused, which must leave the document
          // consistent as well.
          ed.extend_tab_grid(static_cast<float>(next(100)));
        }
      } else {
        what = "undo";
        ed.undo_step();
      }
      const auto problem = editor_testing::check_document(ed);
      // Checking after each step and stopping at the first problem points to the operation that
      // caused it. The seed and step in the message tell where in the sequence it happened.
      ASSERT_FALSE(problem.has_value())
          << "seed " << seed << " step " << step << " " << what << ": " << *problem;
    }
  }
}

} // namespace
} // namespace editor_core
