// Edits that used to lose or corrupt data, each on a small document built as
// content.xml: nested tables, lengthening case changes over media and
// fields, bodies emptied around a header or between page breaks, the engine's
// own copy and paste of media, rows without cells, matches across cells,
// pastes on a page break's line feed, cell selections after typing,
// selections that start at the body's first position, and edits at the
// characters no inline of a paragraph holds.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/utf.h"
#include "editor-core/editor.h"
#include "editor-core/formatting.h"
#include "editor-core/offsets.h"
#include "editor-core/testing/checker.h"
#include "editor-core/testing/raw_state.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"
#include "udf-model/text_rules.h"

namespace {

using editor_core::Editor;
using editor_core::Offset;
namespace um = udf_model;

// An edit with the name a failure reports.
struct NamedEdit {
  const char* name;
  std::function<void(Editor&)> edit;
};

// A content.xml around the given text and elements.
std::string content_xml(const std::string& text, const std::string& elements) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<template format_id=\"1.8\">\n"
         "<content><![CDATA[" +
         text +
         "]]></content>\n<properties><pageFormat mediaSizeName=\"1\" /></properties>\n"
         "<elements resolver=\"hvl-default\">\n" +
         elements + "</elements>\n<styles></styles>\n</template>\n";
}

Editor open(const std::string& text, const std::string& elements) {
  auto doc = udf_io::parse::parse_content_xml(content_xml(text, elements));
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message);
  return Editor(doc ? std::move(*doc) : um::Document::blank());
}

std::string problem(const Editor& ed) {
  editor_testing::CheckOptions options;
  options.check_selection = false;
  const auto p = editor_testing::check_document(ed, options);
  return p ? *p + "\n" + editor_testing::describe_document(ed) : std::string();
}

std::string run(Offset start, Offset length, const std::string& attrs = "") {
  return "<content startOffset=\"" + std::to_string(start) + "\" length=\"" +
         std::to_string(length) + "\"" + attrs + " />";
}
std::string para(Offset start, Offset length) {
  return "<paragraph>" + run(start, length) + "</paragraph>\n";
}

// The saved and re-opened document equals the one in memory.
void expect_same_after_reopen(const Editor& ed) {
  const std::string xml = udf_io::write::write_content_xml(ed.document());
  auto reopened = udf_io::parse::parse_content_xml(xml);
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(udf_io::write::write_content_xml(*reopened), xml);
  EXPECT_EQ(reopened->text, ed.document().text);
}

// ---- nested tables ----

// "Önce" / a 2×2 table whose first cell ends with a one-cell nested table
// holding "iç hücre BULUNDU" / "Sonra".
constexpr const char* kNestedText = "Önce\ndış\niç hücre BULUNDU\nB1\nC1\nD1\nSonra\n";
std::string nested_elements(const std::string& first_cell_attrs = "") {
  return para(0, 5) + "<table columnCount=\"2\">\n<row>\n<cell" + first_cell_attrs + ">\n" +
         para(5, 4) + "<table columnCount=\"1\">\n<row>\n<cell>\n" + para(9, 17) +
         "</cell>\n</row>\n</table>\n</cell>\n<cell>\n" + para(26, 3) +
         "</cell>\n</row>\n<row>\n<cell>\n" + para(29, 3) + "</cell>\n<cell>\n" + para(32, 3) +
         "</cell>\n</row>\n</table>\n" + para(35, 6);
}

TEST(NestedTables, ReplaceAllInsideANestedCellRemovesTheOldText) {
  Editor ed = open(kNestedText, nested_elements());
  ASSERT_EQ(problem(ed), "");
  ed.search("BULUNDU", true);
  EXPECT_EQ(ed.replace_all("ara"), 1u);
  EXPECT_EQ(ed.document().text, "Önce\ndış\niç hücre ara\nB1\nC1\nD1\nSonra\n");
  EXPECT_EQ(problem(ed), "");

  Editor lines = open(kNestedText, nested_elements());
  lines.search("hücre", true);
  EXPECT_EQ(lines.replace_all("a\nb"), 1u);
  EXPECT_EQ(lines.document().text, "Önce\ndış\niç a\nb BULUNDU\nB1\nC1\nD1\nSonra\n");
  EXPECT_EQ(problem(lines), "");
}

TEST(NestedTables, StructureEditsOnACellEndingWithANestedTable) {
  const NamedEdit cases[] = {
      {"delete row", [](Editor& ed) { ed.delete_row(); }},
      {"delete column", [](Editor& ed) { ed.delete_column(); }},
      {"insert row below", [](Editor& ed) { ed.insert_row(false); }},
      {"insert row above", [](Editor& ed) { ed.insert_row(true); }},
      {"insert column right", [](Editor& ed) { ed.insert_column(false); }},
      {"insert column left", [](Editor& ed) { ed.insert_column(true); }},
      {"delete table", [](Editor& ed) { ed.delete_table(); }},
  };
  for (const NamedEdit& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed = open(kNestedText, nested_elements());
    ed.set_caret(6); // in "dış", before the nested table
    c.edit(ed);
    EXPECT_EQ(problem(ed), "");
    // And with the caret inside the nested table's cell.
    Editor inner = open(kNestedText, nested_elements());
    inner.set_caret(12);
    c.edit(inner);
    EXPECT_EQ(problem(inner), "");
  }
  // Splitting a merged cell that ends with a nested table.
  Editor ed = open(kNestedText, nested_elements(" cellSpan=\"2\""));
  ed.set_caret(6);
  EXPECT_TRUE(ed.split_cell());
  EXPECT_EQ(problem(ed), "");
}

TEST(NestedTables, TypingAndDeletingInsideANestedCell) {
  Editor ed = open(kNestedText, nested_elements());
  ed.set_caret(12);
  ed.insert("X");
  ed.press_enter();
  ed.insert("Y");
  EXPECT_EQ(problem(ed), "");
  EXPECT_EQ(ed.document().text, "Önce\ndış\niç X\nYhücre BULUNDU\nB1\nC1\nD1\nSonra\n");
  ed.set_selection(11, 20);
  ed.backspace();
  EXPECT_EQ(problem(ed), "");
}

TEST(NestedTables, CopyAndExportCarryTheNestedText) {
  Editor ed = open(kNestedText, nested_elements());
  // From "dış" into the nested cell: a table of the innermost table holding
  // both, the outer one, whose first cell brings the nested text along.
  ed.set_selection(5, 29);
  auto blocks = ed.selected_blocks();
  ASSERT_FALSE(blocks.empty());
  std::string copied;
  for (const auto& block : blocks) {
    if (const auto* t = block.table()) {
      for (const auto& row : t->rows) {
        for (const auto& cell : row) {
          for (const auto& p : cell) {
            for (const auto& seg : p.runs) {
              copied += seg.text + "|";
            }
          }
        }
      }
    }
  }
  EXPECT_NE(copied.find("iç hücre BULUNDU"), std::string::npos) << copied;
  EXPECT_NE(ed.selected_html().find("BULUNDU"), std::string::npos);
  ed.set_caret(ed.text_len() - 1);
  ed.insert_fragment_blocks_as(std::move(blocks), Editor::kPasteListsAsTheyCome);
  EXPECT_EQ(problem(ed), "");
  const std::string& t = ed.document().text;
  EXPECT_NE(t.find("BULUNDU", t.find("BULUNDU") + 1), std::string::npos) << t;
}

// ---- case change over media and fields ----

TEST(ChangeCase, LengtheningKeepsPicturesAndFields) {
  // "straße " + picture + " " + field "groß" + "\n"
  const std::string text = "straße \xC2\xB8 groß\n";
  const std::string elements =
      "<paragraph>" + run(0, 7, " bold=\"true\"") +
      "<image startOffset=\"7\" length=\"1\" imageData=\"iVBORw0KGgo=\" width=\"20.0\" "
      "height=\"20.0\" />" +
      run(8, 1) + "<field startOffset=\"9\" length=\"4\" fieldName=\"ad\" fieldType=\"0\" />" +
      run(13, 1) + "</paragraph>\n";
  Editor ed = open(text, elements);
  ASSERT_EQ(problem(ed), "");
  ed.set_selection(0, 13);
  ed.change_case(editor_core::CaseMode::Upper);
  EXPECT_EQ(ed.document().text, "STRASSE \xC2\xB8 GROSS\n");
  EXPECT_EQ(problem(ed), "");
  const um::Paragraph& p = *ed.document().elements[0].paragraph();
  int images = 0;
  int fields = 0;
  for (const auto& item : p.inlines) {
    if (const auto* o = item.other()) {
      EXPECT_EQ(o->name, "image");
      EXPECT_EQ(o->start, 8u);
      EXPECT_EQ(o->attrs.at("imageData").str(), "iVBORw0KGgo=");
      ++images;
    } else if (item.run()->is_field()) {
      EXPECT_EQ(item.run()->start, 10u);
      EXPECT_EQ(item.run()->length, 5u);
      EXPECT_EQ(item.run()->attrs.at("fieldName").str(), "ad");
      ++fields;
    } else if (item.run()->start == 0) {
      EXPECT_TRUE(item.run()->style.bold);
      EXPECT_EQ(item.run()->length, 8u);
    }
  }
  EXPECT_EQ(images, 1);
  EXPECT_EQ(fields, 1);
  expect_same_after_reopen(ed);
}

// ---- the body keeps a paragraph ----

TEST(BodyParagraph, DeletingATableThatIsTheWholeBody) {
  // Header "Başlık", a one-cell table as the body, footer "Son".
  const std::string elements =
      "<header>\n" + para(0, 7) + "</header>\n<table columnCount=\"1\">\n<row>\n<cell>\n" +
      para(7, 6) + "</cell>\n</row>\n</table>\n<footer>\n" + para(13, 4) + "</footer>\n";
  Editor ed = open("Başlık\nhücre\nSon\n", elements);
  ASSERT_EQ(problem(ed), "");
  ed.set_caret(8);
  ed.delete_table();
  EXPECT_EQ(problem(ed), "");
  ed.insert("gövde");
  EXPECT_EQ(problem(ed), "");
  const auto body = ed.body_caret_bounds();
  ASSERT_TRUE(body);
  EXPECT_EQ(ed.document().text, "Başlık\ngövde\nSon\n");
}

TEST(BodyParagraph, DeletingEveryParagraphBetweenTwoPageBreaks) {
  // Header "H", page break, "abc", page break, footer "F".
  const std::string elements = "<header>\n" + para(0, 2) + "</header>\n" +
                               "<page-break startOffset=\"2\" length=\"1\" />\n" + para(3, 4) +
                               "<page-break startOffset=\"7\" length=\"1\" />\n<footer>\n" +
                               para(8, 2) + "</footer>\n";
  for (const bool whole : {true, false}) {
    Editor ed = open("H\n\nabc\n\nF\n", elements);
    ASSERT_EQ(problem(ed), "");
    ed.set_selection(3, whole ? 7 : 6);
    ed.delete_forward();
    if (!whole) {
      ed.delete_forward();
    }
    EXPECT_EQ(problem(ed), "");
    ed.insert("x");
    EXPECT_EQ(problem(ed), "");
    EXPECT_NE(ed.document().text.find("x"), std::string::npos);
    EXPECT_EQ(ed.document().text.substr(0, 2), "H\n");
  }
}

// ---- the engine's own copy and paste ----

TEST(CopyPaste, OwnCopyCarriesPicturesBarcodesAndFormulas) {
  Editor ed;
  ed.insert("a");
  ed.insert_image_exact("iVBORw0KGgo=", 40, 30);
  ed.insert_barcode("NR-42");
  ed.insert_formula("iVBORw0KGgo=", 20, 10, "x^2", 12, 2.5f);
  ed.insert("b");
  ASSERT_EQ(problem(ed), "");
  const Offset end = ed.text_len() - 1;
  ed.set_selection(0, end);
  auto blocks = ed.selected_blocks();
  ed.set_caret(end);
  ed.insert_fragment_blocks_as(std::move(blocks), Editor::kPasteListsAsTheyCome);
  EXPECT_EQ(problem(ed), "");
  int images = 0, barcodes = 0, formulas = 0;
  editor_core::for_each_paragraph(ed.document().elements, [&](const um::Paragraph& p) {
    for (const auto& item : p.inlines) {
      if (const auto* o = item.other()) {
        if (o->name == "barcode") {
          ++barcodes;
          EXPECT_EQ(o->attrs.at("barcodeData").str(), "NR-42");
        } else if (o->attrs.contains("latexSource")) {
          ++formulas;
          EXPECT_EQ(o->attrs.at("latexSource").str(), "x^2");
        } else {
          ++images;
        }
      }
    }
  });
  EXPECT_EQ(images, 2);
  EXPECT_EQ(barcodes, 2);
  EXPECT_EQ(formulas, 2);

  // The desktop's rich copy of styled segments carries them too.
  Editor desk;
  desk.insert("a");
  desk.insert_barcode("NR-7");
  desk.set_selection(0, 2);
  const auto segments = desk.selected_runs();
  desk.set_caret(2);
  desk.paste_runs(segments);
  EXPECT_EQ(problem(desk), "");
  int pasted = 0;
  editor_core::for_each_paragraph(desk.document().elements, [&](const um::Paragraph& p) {
    for (const auto& item : p.inlines) {
      pasted += item.other() != nullptr && item.other()->name == "barcode" ? 1 : 0;
    }
  });
  EXPECT_EQ(pasted, 2);
}

// ---- rows without cells ----

TEST(Tables, InsertColumnWithARowWithoutCells) {
  const std::string elements = para(0, 4) + "<table columnCount=\"1\">\n<row>\n<cell>\n" +
                               para(4, 3) + "</cell>\n</row>\n<row>\n</row>\n<row>\n<cell>\n" +
                               para(7, 3) + "</cell>\n</row>\n</table>\n" + para(10, 6);
  Editor ed = open("Önc\nA1\nA3\nSonra\n", elements);
  ASSERT_EQ(problem(ed), "");
  ed.set_caret(5);
  ed.insert_column(false);
  EXPECT_EQ(problem(ed), "");
  EXPECT_EQ(ed.document().text.substr(0, 5), "Önc\n");
}

// ---- matches across cells ----

TEST(Search, MatchesAcrossACellBoundaryAreNotReplaced) {
  const std::string elements = "<table columnCount=\"2\">\n<row>\n<cell>\n" + para(0, 3) +
                               "</cell>\n<cell>\n" + para(3, 3) + "</cell>\n</row>\n</table>\n" +
                               para(6, 4);
  Editor ed = open("ab\ncd\nson\n", elements);
  ed.search("b\nc", true);
  EXPECT_EQ(ed.replace_all("X"), 0u);
  EXPECT_EQ(ed.document().text, "ab\ncd\nson\n");
  // Nor from a cell into the text after the table.
  ed.search("d\ns", true);
  EXPECT_EQ(ed.replace_all("X"), 0u);
  EXPECT_EQ(problem(ed), "");
  // replace_current on such a match replaces nothing.
  ed.search("b\nc", true);
  ASSERT_TRUE(ed.find_next());
  EXPECT_FALSE(ed.replace_current("X"));
  EXPECT_EQ(ed.document().text, "ab\ncd\nson\n");
}

// ---- pastes on a page break's line feed ----

TEST(Paste, RichPasteOnAPageBreakLineFeedGoesAfterTheBreak) {
  const std::string elements =
      para(0, 4) + "<page-break startOffset=\"4\" length=\"1\" />\n" + para(5, 4);
  for (const bool header : {false, true}) {
    SCOPED_TRACE(header ? "header" : "no header");
    const std::string head = header ? "<header>\n" + para(0, 2) + "</header>\n" : "";
    const std::string text = header ? "H\n\ndef\n" : "abc\n\ndef\n";
    const std::string body =
        header ? "<page-break startOffset=\"2\" length=\"1\" />\n" + para(3, 4) : elements;
    Editor ed = open(text, head + body);
    ASSERT_EQ(problem(ed), "");
    const Offset at = header ? 2 : 4;
    editor_testing::place_caret(ed, at);
    Editor::PastePara p;
    p.runs = {{"yeni", {}, {}}};
    ed.insert_fragment_blocks_as({p}, Editor::kPasteListsAsTheyCome);
    EXPECT_EQ(problem(ed), "");
    EXPECT_EQ(ed.document().text, header ? "H\n\nyenidef\n" : "abc\n\nyenidef\n");
    // The desktop's rich paste of styled segments, likewise.
    Editor runs = open(text, head + body);
    editor_testing::place_caret(runs, at);
    runs.paste_runs({{"yeni", {}, {}}});
    EXPECT_EQ(problem(runs), "");
    EXPECT_EQ(runs.document().text, header ? "H\n\nyenidef\n" : "abc\n\nyenidef\n");
  }
}

// ---- cell selections after typing ----

TEST(CellSelection, TypingOverARectangularSelectionEndsIt) {
  const std::string elements =
      "<table columnCount=\"2\">\n<row>\n<cell>\n" + para(0, 3) + "</cell>\n<cell>\n" + para(3, 3) +
      "</cell>\n</row>\n<row>\n<cell>\n" + para(6, 3) + "</cell>\n<cell>\n" + para(9, 3) +
      "</cell>\n</row>\n</table>\n" + para(12, 4);
  Editor ed = open("a1\nb1\na2\nb2\nson\n", elements);
  ed.set_caret(7);
  ed.extend_to(1); // from a2 into a1: both cells of the first column
  ASSERT_FALSE(ed.extra_ranges().empty());
  ed.insert("x");
  ed.move_right(true);
  EXPECT_TRUE(ed.extra_ranges().empty());
  EXPECT_FALSE(ed.cell_selection());
  // The next letter typed over that selection leaves the other column alone.
  ed.insert("y");
  EXPECT_EQ(problem(ed), "");
  EXPECT_NE(ed.document().text.find("b1\n"), std::string::npos) << ed.document().text;
  EXPECT_NE(ed.document().text.find("b2\n"), std::string::npos) << ed.document().text;
}

TEST(CellSelection, FormattingWhenTheFirstCellIsEmpty) {
  const std::string elements = "<table columnCount=\"1\">\n<row>\n<cell>\n" + para(0, 1) +
                               "</cell>\n</row>\n<row>\n<cell>\n" + para(1, 4) +
                               "</cell>\n</row>\n</table>\n" + para(5, 4);
  Editor ed = open("\nabc\nson\n", elements);
  ed.set_caret(0);
  ed.extend_to(2); // both rows: the first cell is empty
  ASSERT_FALSE(ed.extra_ranges().empty());
  ed.apply_char_style(editor_core::char_mutation::set_bold(true));
  bool bold = false;
  editor_core::for_each_run_in_range(std::as_const(ed.document().elements), 1, 4,
                                     [&](const um::Run& r) { bold = r.style.bold; });
  EXPECT_TRUE(bold);
}

// ---- selections from the body's first position ----

TEST(BodyStart, SelectionFromTheBodysFirstPositionIsDeleted) {
  // Header "H", then the body opens with a page break.
  const std::string elements = "<header>\n" + para(0, 2) +
                               "</header>\n<page-break startOffset=\"2\" length=\"1\" />\n" +
                               para(3, 4) + para(7, 4);
  const NamedEdit cases[] = {
      {"delete", [](Editor& ed) { ed.delete_forward(); }},
      {"backspace", [](Editor& ed) { ed.backspace(); }},
      {"typing", [](Editor& ed) { ed.insert("z"); }},
  };
  for (const NamedEdit& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed = open("H\n\nabc\ndef\n", elements);
    ASSERT_EQ(problem(ed), "");
    ed.set_selection(2, 5);
    c.edit(ed);
    EXPECT_EQ(problem(ed), "");
    EXPECT_EQ(ed.document().text.find("ab"), std::string::npos) << ed.document().text;
  }
}

// ---- characters between a paragraph's inlines ----

// A file may leave characters inside a paragraph to no inline. An edit must
// not leave such characters opening a paragraph, or ending one, with nothing
// holding them: deleting what opens the paragraph, or splitting it before
// them, takes them; deleting what ends it joins it with the next one, which
// holds them; where something still opens it, they stay.
struct UncoveredCase {
  const char* name;
  std::function<void(Editor&)> edit;
  std::string text; // after the edit
};

void expect_uncovered_edits(const std::string& text, const std::string& elements,
                            const std::vector<UncoveredCase>& cases) {
  for (const UncoveredCase& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed = open(text, elements);
    ASSERT_EQ(problem(ed), "");
    const std::string before = udf_io::write::write_content_xml(ed.document());
    c.edit(ed);
    EXPECT_EQ(problem(ed), "");
    EXPECT_EQ(ed.document().text, c.text);
    expect_same_after_reopen(ed);
    while (ed.can_undo()) {
      ed.undo_step();
    }
    EXPECT_EQ(udf_io::write::write_content_xml(ed.document()), before);
  }
}

// "Önce", then a picture, "\n¸" held by nothing and "b" ending the
// paragraph, then "Son".
void expect_edits_after_a_picture(const std::vector<UncoveredCase>& cases) {
  expect_uncovered_edits(
      "Önce\nI\n¸b\nSon\n",
      para(0, 5) +
          "<paragraph><image startOffset=\"5\" length=\"1\" imageData=\"iVBORw0KGgo=\" "
          "width=\"40\" height=\"30\" />" +
          run(8, 2) + "</paragraph>\n" + para(10, 4),
      cases);
}

// A key pressed at a caret, or over a selection [from, to).
using Key = void (Editor::*)();
std::function<void(Editor&)> key_at(Offset caret, Key key) {
  return [=](Editor& ed) {
    ed.set_caret(caret);
    (ed.*key)();
  };
}
std::function<void(Editor&)> key_over(Offset from, Offset to, Key key) {
  return [=](Editor& ed) {
    ed.set_selection(from, to);
    (ed.*key)();
  };
}
std::function<void(Editor&)> typed_over(Offset from, Offset to, std::string text) {
  return [=](Editor& ed) {
    ed.set_selection(from, to);
    ed.insert(text);
  };
}

TEST(UncoveredCharacters, DeletingWhatOpensTheParagraph) {
  expect_edits_after_a_picture({
      {"Delete over the selected picture", key_over(5, 6, &Editor::delete_forward),
       "Önce\nb\nSon\n"},
      {"Backspace after the picture", key_at(6, &Editor::backspace), "Önce\nb\nSon\n"},
      {"Delete over the picture and a character after it", key_over(5, 7, &Editor::delete_forward),
       "Önce\nb\nSon\n"},
      {"Delete from the paragraph before through the picture",
       key_over(2, 6, &Editor::delete_forward), "Önb\nSon\n"},
      {"typing over the picture", typed_over(5, 6, "X"), "Önce\nX\n¸b\nSon\n"},
  });
}

TEST(UncoveredCharacters, SplittingBeforeThem) {
  expect_edits_after_a_picture({
      {"Enter after the picture", key_at(6, &Editor::press_enter), "Önce\nI\nb\nSon\n"},
      {"Enter between them", key_at(7, &Editor::press_enter), "Önce\nI\n\nb\nSon\n"},
      {"Enter after the picture, then typing",
       [](Editor& ed) {
         key_at(6, &Editor::press_enter)(ed);
         ed.insert("x");
       },
       "Önce\nI\nxb\nSon\n"},
      {"a page break after the picture", key_at(6, &Editor::insert_page_break),
       "Önce\nI\n\nb\nSon\n"},
      {"Enter inside the run after them keeps them", key_at(9, &Editor::press_enter),
       "Önce\nI\n¸b\n\nSon\n"},
  });
}

TEST(UncoveredCharacters, DeletingWhatEndsTheParagraph) {
  // "Önce", then "ab", "\n¸" held by nothing and the paragraph's line feed,
  // then "Son".
  expect_uncovered_edits(
      "Önce\nab\n¸\nSon\n",
      para(0, 5) + "<paragraph>" + run(5, 2) + run(9, 1) + "</paragraph>\n" + para(10, 4),
      {
          {"Delete at the line feed", key_at(9, &Editor::delete_forward), "Önce\nab\n¸Son\n"},
          {"Backspace at the next paragraph", key_at(10, &Editor::backspace), "Önce\nab\n¸Son\n"},
          {"typing over a selection from them into the next paragraph", typed_over(8, 11, "x"),
           "Önce\nab\nxon\n"},
      });
}

// ---- characters XML cannot hold ----

TEST(ForbiddenCharacters, NoWayInLetsThemIntoTheText) {
  Editor ed;
  ed.insert("a\x01"
            "b\x0B\x0C\x1F\xEF\xBF\xBE"
            "c");
  EXPECT_EQ(ed.document().text, "abc\n");
  ed.insert("\x02");
  EXPECT_EQ(ed.document().text, "abc\n");
  ed.search("b", true);
  ASSERT_TRUE(ed.find_next());
  EXPECT_TRUE(ed.replace_current("x\x03y"));
  ed.search("a", true);
  EXPECT_EQ(ed.replace_all("\x04z"), 1u);
  EXPECT_EQ(ed.document().text, "zxyc\n");
  ed.set_caret(4);
  ed.paste_runs({{"\x05p\x06", {}, {}}});
  Editor::PastePara pasted;
  pasted.runs = {{"q\x07", {}, {}}};
  Editor::PasteTable table;
  table.rows = {{{pasted}}};
  ed.insert_fragment_blocks_as({pasted, table}, Editor::kPasteListsAsTheyCome);
  EXPECT_FALSE(udf_model::has_non_xml_chars(ed.document().text)) << ed.document().text;
  EXPECT_NE(ed.document().text.find("zxycpq"), std::string::npos) << ed.document().text;
  EXPECT_EQ(problem(ed), "");
  // The HTML export of a document that holds them (from a file) leaves them out.
  Editor file = open("a\x01"
                     "b\n",
                     para(0, 4));
  file.set_selection(0, 3);
  EXPECT_EQ(file.selected_html().find('\x01'), std::string::npos);
}

// ---- page lengths that are no number ----

TEST(PageFormat, NonFiniteLengthsAreNotStoredNorWritten) {
  Editor ed;
  const double inf = std::numeric_limits<double>::infinity();
  ed.set_page_format(1, 1, inf, 30, std::nan(""), -inf, inf, 25);
  const um::PageFormat& f = ed.document().page;
  for (double v : {f.left_margin, f.right_margin, f.top_margin, f.bottom_margin, f.header_offset,
                   f.footer_offset}) {
    EXPECT_TRUE(std::isfinite(v));
  }
  EXPECT_EQ(f.right_margin, 30);
  const std::string xml = udf_io::write::write_content_xml(ed.document());
  EXPECT_EQ(xml.find("inf"), std::string::npos);
  EXPECT_EQ(xml.find("NaN"), std::string::npos);
}

} // namespace
