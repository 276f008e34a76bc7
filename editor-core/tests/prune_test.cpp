// Leaf pruning around deletions: the elements a deleted range empties are
// dropped before the cut, and leaves whose line feed is gone are reaped after.
#include "editor-core/prune.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf.h"
#include "editor-core/editor.h"
#include "editor-core/tests/text_doc.h"

namespace um = udf_model;
namespace off = editor_core::offsets;
using editor_core::Editor;

namespace {

// An element from a compact form, its text appended to the builder's: "" an
// empty paragraph, "|" a page break, anything else a paragraph with one run
// over that text.
um::Element item(editor_test::DocBuilder& b, const std::string& s) {
  if (s == "|") {
    return b.make_page_break();
  }
  return s.empty() ? b.make_empty() : b.make_para({{s}});
}

std::vector<um::Element> list(editor_test::DocBuilder& b, const std::vector<std::string>& items) {
  std::vector<um::Element> out;
  for (const auto& s : items) {
    out.push_back(item(b, s));
  }
  return out;
}

Editor editor_of(const std::vector<std::string>& items) {
  editor_test::DocBuilder b;
  b.doc.elements = list(b, items);
  return b.editor();
}

// A short description of the top-level kinds: P paragraph with inlines,
// E empty paragraph, B page break, T table, and kept element names.
std::string kinds(const std::vector<um::Element>& elements) {
  std::string out;
  for (const auto& e : elements) {
    if (const auto* p = e.paragraph()) {
      out += p->inlines.empty() ? "E" : "P";
    } else if (e.table()) {
      out += "T";
    } else if (e.other()->name == um::kPageBreakName) {
      out += "B";
    } else {
      out += "[" + e.other()->name + "]";
    }
  }
  return out;
}

TEST(PruneDrop, TopLevelCases) {
  struct Case {
    std::vector<std::string> items;
    um::Offset start, end;
    std::size_t count;
    const char* after;
  };
  const Case cases[] = {
      // The line feed of an empty paragraph between two paragraphs.
      {{"ab\n", "", "cd\n"}, 3, 4, 1, "PP"},
      // The line feed of a page break.
      {{"ab\n", "|", "cd\n"}, 3, 4, 1, "PP"},
      // Two whole paragraphs of three, dropped before the cut.
      {{"ab\n", "cd\n", "ef\n"}, 0, 6, 2, "P"},
      // A paragraph partly inside stays.
      {{"ab\n", "cd\n"}, 1, 5, 0, "PP"},
      // The only element of the list stays, even when all its text goes.
      {{"ab\n"}, 0, 3, 0, "P"},
      {{""}, 0, 1, 0, "E"},
      // Nothing to delete.
      {{"ab\n", "", "cd\n"}, 3, 3, 0, "PEP"},
      {{"ab\n", "", "cd\n"}, 4, 3, 0, "PEP"},
      // Empty paragraphs and a page break inside a longer deletion.
      {{"ab\n", "", "|", "", "cd\n"}, 2, 6, 3, "PP"},
  };
  for (const auto& c : cases) {
    Editor ed = editor_of(c.items);
    SCOPED_TRACE(ed.document().text);
    EXPECT_EQ(off::remove_runless_leaves_in(ed, c.start, c.end), c.count);
    EXPECT_EQ(kinds(ed.document().elements), c.after);
  }
}

TEST(PruneDrop, LastParagraphWithoutLineFeedStays) {
  // The second paragraph lies inside the deletion but its last character is
  // not a line feed: as the list's last element it stays, earlier it goes.
  Editor ed = editor_of({"ab\n", "cd"});
  EXPECT_EQ(off::remove_runless_leaves_in(ed, 3, 5), 0u);
  EXPECT_EQ(kinds(ed.document().elements), "PP");
  Editor ed2 = editor_of({"cd", "ab\n"});
  EXPECT_EQ(off::remove_runless_leaves_in(ed2, 0, 2), 1u);
  EXPECT_EQ(kinds(ed2.document().elements), "P");
}

um::Table one_cell_table(std::vector<um::Element> cell_elements) {
  um::TableCell cell;
  cell.elements = std::move(cell_elements);
  um::TableRow row;
  row.cells.push_back(std::move(cell));
  um::Table t;
  t.column_count = 1;
  t.rows.push_back(std::move(row));
  return t;
}

TEST(PruneDrop, TableCellsKeepOneElement) {
  editor_test::DocBuilder b;
  um::Document& doc = b.doc;
  doc.elements.push_back(item(b, "ab\n"));
  auto cell1 = list(b, {"xy\n"});
  auto cell2 = list(b, {"|"});
  um::Table t = one_cell_table(std::move(cell1));
  um::TableCell second;
  second.elements = std::move(cell2);
  t.rows[0].cells.push_back(std::move(second));
  t.column_count = 2;
  doc.elements.push_back(std::move(t));
  doc.elements.push_back(item(b, "cd\n"));
  Editor ed(std::move(doc)); // "ab\nxy\n\ncd\n"
  // Delete the cell texts and the page break's line feed: [3, 7).
  EXPECT_EQ(off::remove_runless_leaves_in(ed, 3, 7), 1u);
  const auto& cells = ed.document().elements[1].table()->rows[0].cells;
  ASSERT_EQ(cells[0].elements.size(), 1u);
  EXPECT_EQ(kinds(cells[0].elements), "P");
  ASSERT_EQ(cells[1].elements.size(), 1u);
  EXPECT_EQ(kinds(cells[1].elements), "E"); // the page break became an empty paragraph
}

TEST(PruneDrop, EmptiedBodyGetsAParagraphBeforeTheFooter) {
  editor_test::DocBuilder b;
  um::Document& doc = b.doc;
  doc.elements.push_back(um::OtherElement{"header", {}, list(b, {"h\n"})});
  doc.elements.push_back(item(b, "ab\n"));
  doc.elements.push_back(um::OtherElement{"footer", {}, list(b, {"f\n"})});
  Editor ed(std::move(doc)); // "h\nab\nf\n"
  EXPECT_EQ(off::remove_runless_leaves_in(ed, 2, 5), 1u);
  EXPECT_EQ(kinds(ed.document().elements), "[header]E[footer]");

  // Without a footer the paragraph goes to the end.
  Editor only_pb = editor_of({"|", "|"});
  EXPECT_EQ(off::remove_runless_leaves_in(only_pb, 0, 1), 1u);
  EXPECT_EQ(kinds(only_pb.document().elements), "BE");
}

TEST(PruneReap, LeavesWhoseLineFeedIsGone) {
  struct Case {
    std::vector<std::string> items; // the tree before the cut
    std::string new_text;           // the text after it (offsets as if clamped)
    std::size_t count;
    const char* after;
  };
  const Case cases[] = {
      // The empty paragraph's slot now holds 'c': it lost its line feed.
      {{"ab\n", "", "cd\n"}, "ab\ncd\n", 1, "PP"},
      {{"ab\n", "|", "cd\n"}, "ab\ncd\n", 1, "PP"},
      // Line feeds still in place: nothing goes.
      {{"ab\n", "", "|", "cd\n"}, "ab\n\n\ncd\n", 0, "PEBP"},
      // An empty paragraph exactly at the end of the text stays; a page
      // break there goes.
      {{"ab\n", ""}, "ab\n", 0, "PE"},
      {{"ab\n", "|"}, "ab\n", 1, "P"},
      // The only element of a list stays.
      {{""}, "x", 0, "E"},
  };
  for (const auto& c : cases) {
    editor_test::DocBuilder b;
    auto elements = list(b, c.items);
    // Runs after a removed line feed move back by one, as clamping does.
    if (c.new_text.size() < b.doc.text.size() && c.items.size() == 3) {
      for (auto& item : elements[2].paragraph()->inlines) {
        item.run()->start -= 1;
      }
    }
    SCOPED_TRACE(c.new_text);
    EXPECT_EQ(off::reap_tree(elements, c.new_text), c.count);
    EXPECT_EQ(kinds(elements), c.after);
  }
}

TEST(PruneReap, ReaderMovesForwardOnly) {
  off::CharReader r("a\xC3\xA7\n");
  EXPECT_TRUE(r.seek(1));
  EXPECT_EQ(r.current(), U'\u00E7');
  EXPECT_TRUE(r.seek(0)); // never backwards
  EXPECT_EQ(r.index(), 1u);
  EXPECT_TRUE(r.seek(3));
  EXPECT_TRUE(r.at_end());
  EXPECT_FALSE(r.seek(5));
}

// Long plain stretches are passed a word at a time: every index still reads
// the character the decoder gives there, up to and past the end.
TEST(PruneReap, ReaderPassesPlainTextAsTheDecoderCounts) {
  const std::string texts[] = {
      std::string(23, 'a') + "ç" + std::string(8, 'b') + "\xE2\x82" + std::string(17, 'c'),
      "şşş" + std::string(16, 'x'),
  };
  for (const std::string& text : texts) {
    const std::u32string chars = base::decode_utf8_lossy(text);
    for (std::size_t step : {1u, 3u, 9u, 20u}) {
      off::CharReader r(text);
      for (std::size_t i = 0; i <= chars.size() + step; i += step) {
        ASSERT_EQ(r.seek(i), i <= chars.size()) << i;
        if (i < chars.size()) {
          EXPECT_EQ(r.current(), chars[i]) << "step " << step << " at " << i;
        } else if (i == chars.size()) {
          EXPECT_TRUE(r.at_end());
        }
      }
    }
  }
}

TEST(PruneReap, PageBreakWithChildrenIsWalkedIntoNotCountedAsOne) {
  // "ab\n" | page break holding "xy\n" | empty paragraph | "cd\n": nothing
  // lost its line feed, so nothing may go.
  editor_test::DocBuilder b;
  std::vector<um::Element> elements;
  elements.push_back(item(b, "ab\n"));
  um::OtherElement pb{std::string(um::kPageBreakName), {}, {}};
  pb.children.push_back(item(b, "xy\n"));
  elements.push_back(pb);
  elements.push_back(item(b, ""));
  elements.push_back(item(b, "cd\n"));
  EXPECT_EQ(off::reap_tree(elements, b.doc.text), 0u);
  EXPECT_EQ(kinds(elements), "PBEP");
}

} // namespace
