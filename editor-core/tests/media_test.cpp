// Pictures, barcodes and formulas in the text: where insertion puts the
// placeholder and how it cuts the runs, fitting a picture to the page, size
// and border changes, formulas, wrapping a lone picture into a table, the
// "$...$" spans, and each edit undoing to the same saved bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "editor-core/editor.h"
#include "editor-core/media.h"
#include "editor-core/offsets.h"
#include "editor-core/testing/checker.h"
#include "editor-core/testing/raw_state.h"
#include "editor-core/tests/text_doc.h"
#include "udf-io/write.h"
#include "udf-model/text_rules.h"

namespace editor_core {
namespace {

using udf_model::Document;
using udf_model::Paragraph;

// Picture data that the tests hand over and expect back unchanged as imageData. The sizes in the
// tests come from the arguments, not from this picture.
constexpr std::string_view kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8AAAAMBAQAY3Y2wAAAAAElFTkSuQmCC";

// Makes a new run with the default style; it does not look one up in a document.
udf_model::Run run_at(Offset start, Offset length) {
  udf_model::Run r;
  r.start = start;
  r.length = length;
  return r;
}

// Appends the text and its line feed to doc.text and returns the paragraph that covers both. The
// caller must append it to the elements before adding more text, or elements and text fall out of
// order.
Paragraph para_over(Document& doc, const std::string& t) {
  Paragraph p;
  // The start is the text's length so far, so this must come before the text is appended. The + 1
  // is the line feed: "cd" gives a run of 3.
  p.inlines.emplace_back(run_at(base::utf8_char_count(doc.text), base::utf8_char_count(t) + 1));
  doc.text += t + "\n";
  return p;
}

// The document in its saved form, which the tests compare before an edit and after its undo. A
// failed write fails the test at once, so two empty results cannot pass unnoticed as equal.
std::vector<uint8_t> saved(const Editor& ed) {
  auto bytes = udf_io::write::write_udf(ed.document());
  EXPECT_TRUE(bytes.has_value());
  return bytes ? *bytes : std::vector<uint8_t>{};
}

void expect_consistent(const Editor& ed, const std::string& what) {
  const auto problem = editor_testing::check_document(ed);
  EXPECT_FALSE(problem.has_value()) << what << ": " << problem.value_or("");
}

// Looks through the paragraphs of table cells too, which the test on resizing in a cell needs. It
// matches the start exactly and gives null when nothing stands there. The pointer goes into the
// document, so it must be fetched again after an edit.
const udf_model::OtherInline* media_at(const Editor& ed, Offset offset) {
  for (const ParaSpan& span : paragraph_spans(ed.document().elements)) {
    const Paragraph* p = paragraph_ref(ed.document().elements, span.path);
    // A span need not lead to a paragraph in the elements; such a span is passed over.
    if (!p) {
      continue;
    }
    for (const auto& item : p->inlines) {
      if (item.other() && item.other()->start == offset) {
        return item.other();
      }
    }
  }
  return nullptr;
}

// Gives "<yok>" both for a missing inline and for a missing attribute, so an expectation can ask
// for absence with a plain string and no null check.
std::string attr(const udf_model::OtherInline* m, std::string_view key) {
  if (!m || !m->attrs.contains(key)) {
    return "<yok>";
  }
  return m->attrs.find(key)->second.str();
}

TEST(MediaInsertTest, InsertInsideARunCutsItAroundThePlaceholder) {
  Document doc = editor_test::paras_doc({"abcd", "son"});
  doc.elements[0].paragraph()->inlines[0].run()->style.bold = true;
  Editor ed(doc);
  editor_testing::place_caret(ed, 2);
  const auto before = saved(ed);
  ed.insert_image_exact(kPng, 120, 60);
  // The placeholder is one character of two bytes. The literal is broken after it because "cd" are
  // hex digits and would be read as part of the \xB8 escape.
  EXPECT_EQ(ed.document().text, "ab\xC2\xB8"
                                "cd\nson\n");
  const auto& inl = ed.document().elements[0].paragraph()->inlines;
  ASSERT_EQ(inl.size(), 3u);
  EXPECT_EQ(inl[0].start(), 0u);
  EXPECT_EQ(inl[0].length(), 2u);
  EXPECT_TRUE(inl[0].run()->style.bold);
  ASSERT_NE(inl[1].other(), nullptr);
  EXPECT_EQ(inl[1].other()->name, "image");
  EXPECT_EQ(inl[1].start(), 2u);
  EXPECT_EQ(inl[1].length(), 1u);
  // The run [0, 5) became [0, 2) and [3, 6) around the placeholder at 2. The right piece keeps the
  // line feed, hence length 3.
  EXPECT_EQ(inl[2].start(), 3u);
  EXPECT_EQ(inl[2].length(), 3u);
  EXPECT_TRUE(inl[2].run()->style.bold);
  // "son" started at 5 and moves by one character, not by the placeholder's two bytes.
  EXPECT_EQ(ed.document().elements[1].paragraph()->inlines[0].start(), 6u);
  EXPECT_EQ(attr(inl[1].other(), "width"), "120.0");
  EXPECT_EQ(attr(inl[1].other(), "height"), "60.0");
  EXPECT_EQ(attr(inl[1].other(), "imageData"), kPng);
  // The caret stands just behind the picture with nothing selected, ready for typing.
  EXPECT_EQ(ed.head(), 3u);
  EXPECT_EQ(ed.anchor(), 3u);
  EXPECT_TRUE(ed.is_dirty());
  EXPECT_EQ(ed.undo_history().size(), 1u);
  expect_consistent(ed, "inside a run");
  // One undo must join the two pieces again and take the placeholder out, down to identical saved
  // bytes.
  ed.undo_step();
  EXPECT_EQ(saved(ed), before);
}

// Paragraph edges decide which paragraph gets the placeholder and whether a new one is needed.
// With "ab\n" and the caret at 3, behind the last line feed, it goes in at 2 so that the
// terminator stays last.
TEST(MediaInsertTest, PlacesAtParagraphEdgesAndIntoEmptyParagraphs) {
  struct Case {
    const char* what;
    std::function<Document()> make;
    Offset caret;
    std::string text;
    // Where the placeholder is expected, which can differ from the caret: the first case has caret
    // 3 and placeholder 2.
    Offset media_at;
    Offset caret_after;
    std::size_t elements;
  };
  const Case cases[] = {
      {"caret on the final terminator snaps before it",
       [] { return editor_test::paras_doc({"ab"}); }, 3, "ab\xC2\xB8\n", 2, 3, 1},
      {"paragraph start",
       [] {
         return editor_test::paras_doc({"ab", "cd"});
       },
       3,
       "ab\n\xC2\xB8"
       "cd\n",
       3, 4, 2},
      {"empty last paragraph gets a new one after it",
       [] {
         Document d = editor_test::paras_doc({"ab"});
         // This last paragraph is empty and has no character in the text. The insertion has to
         // give it a line feed and adds another paragraph behind it, so two elements become three
         // and the caret has somewhere to go on.
         d.elements.emplace_back(Paragraph{});
         return d;
       },
       3, "ab\n\xC2\xB8\n\n", 3, 4, 3},
      {"empty paragraph before another keeps it",
       [] {
         Document d = editor_test::paras_doc({"ab"});
         d.elements.emplace_back(Paragraph{});
         // Gives the empty paragraph a line feed of its own, and must come before para_over, which
         // takes its start from the text's length. Here the placeholder uses that line feed and no
         // paragraph is added.
         d.text += "\n";
         d.elements.emplace_back(para_over(d, "cd"));
         return d;
       },
       3, "ab\n\xC2\xB8\ncd\n", 3, 4, 3},
      {"blank document", [] { return Document::blank(); }, 0, "\xC2\xB8\n\n", 0, 1, 2},
  };
  for (const Case& c : cases) {
    Editor ed(c.make());
    editor_testing::place_caret(ed, c.caret);
    const auto before = saved(ed);
    ed.insert_barcode("ABC-123");
    EXPECT_EQ(ed.document().text, c.text) << c.what;
    const auto* m = media_at(ed, c.media_at);
    ASSERT_NE(m, nullptr) << c.what;
    EXPECT_EQ(m->name, "barcode") << c.what;
    // The whole map is compared: a barcode stores its data and no width or height.
    EXPECT_EQ(m->attrs, (udf_model::AttrMap{{"barcodeData", "ABC-123"}})) << c.what;
    EXPECT_EQ(ed.head(), c.caret_after) << c.what;
    EXPECT_EQ(ed.document().elements.size(), c.elements) << c.what;
    expect_consistent(ed, c.what);
    EXPECT_EQ(ed.undo_history().size(), 1u);
    ed.undo_step();
    EXPECT_EQ(saved(ed), before) << c.what;
  }
}

// A picture wider than the page's content is scaled down with its proportions kept. A4 portrait
// leaves 595.28 - 2 x 42.52 = 510.24, so 1000 x 500 becomes 510.2 x 255.1. One that fits is not
// enlarged.
TEST(MediaInsertTest, PicturesAreFittedToTheContentWidth) {
  struct Case {
    const char* what;
    uint8_t paper, orientation;
    // max_w narrows the limit further: 200 gives 200 x 100. With 0, 8 or not a number there is no
    // extra limit and the content width alone counts.
    float w, h, max_w;
    const char* width;
    const char* height;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"A4 portrait", 1, 1, 1000, 500, 0, "510.2", "255.1"},
      {"maximum below the content width", 1, 1, 1000, 500, 200, "200.0", "100.0"},
      {"maximum of 8 means none", 1, 1, 1000, 500, 8, "510.2", "255.1"},
      {"maximum not a number", 1, 1, 1000, 500, nan, "510.2", "255.1"},
      {"fits already", 1, 1, 300, 200, 0, "300.0", "200.0"},
      {"zero width kept", 1, 1, 0, 50, 0, "0.0", "50.0"},
      // 841.89 - 2 x 42.52 in 32-bit floats is 756.84998.
      {"A4 landscape", 1, 0, 1000, 100, 0, "756.8", "75.7"},
      {"code above 9 is A4", 42, 1, 1000, 500, 0, "510.2", "255.1"},
      {"Letter", 3, 1, 1000, 1000, 0, "527.0", "527.0"},
  };
  for (const Case& c : cases) {
    Editor ed(editor_test::paras_doc({"x"}));
    // The page is set directly, before the insertion, because the fitting reads paper and
    // orientation at that moment.
    editor_testing::raw(ed).doc_.page.media_size = c.paper;
    editor_testing::raw(ed).doc_.page.orientation = c.orientation;
    ed.insert_image_max(kPng, c.w, c.h, c.max_w);
    // A new editor has its caret at the start of the text, so the picture is at 0.
    const auto* m = media_at(ed, 0);
    ASSERT_NE(m, nullptr) << c.what;
    EXPECT_EQ(attr(m, "width"), c.width) << c.what;
    EXPECT_EQ(attr(m, "height"), c.height) << c.what;
  }
}

// The width is the paper's width as it is turned, less the two margins that are then at the sides.
// In the landscape case 30 + 40 come off 1008 and give 938, while left and right are 0.
TEST(MediaInsertTest, ContentWidthFollowsPaperAndVisibleMargins) {
  struct Case {
    uint8_t paper, orientation;
    double left, right, top, bottom;
    float width;
  };
  const Case cases[] = {
      {1, 1, 42.52, 42.52, 42.52, 42.52, 595.28f - 85.04f},
      {0, 1, 10, 20, 0, 0, 249.0f},
      {5, 0, 0, 0, 30, 40, 938.0f}, // landscape: stored bottom and top are the sides
      {9, 1, 0, 0, 0, 0, 311.81f},
  };
  for (const Case& c : cases) {
    udf_model::PageFormat page;
    page.media_size = c.paper;
    page.orientation = c.orientation;
    page.left_margin = c.left;
    page.right_margin = c.right;
    page.top_margin = c.top;
    page.bottom_margin = c.bottom;
    // Margins are doubles and the width is a 32-bit float, so the last digits may differ.
    EXPECT_NEAR(page_content_width(page), c.width, 0.01f) << int(c.paper);
  }
}

TEST(MediaEditTest, ResizeBorderAndFormulaAttributes) {
  Editor ed(editor_test::paras_doc({"ab"}));
  editor_testing::place_caret(ed, 1);
  // Goes in between "a" and "b". Width and size are stored with one decimal and the descent with
  // two: 3.254 becomes "3.25".
  ed.insert_formula(kPng, 30, 12, "x^2", 11, 3.254f);
  const auto* m = media_at(ed, 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(attr(m, "latexSource"), "x^2");
  EXPECT_EQ(attr(m, "formulaSize"), "11.0");
  EXPECT_EQ(attr(m, "formulaDescent"), "3.25");
  EXPECT_EQ(attr(m, "width"), "30.0");
  EXPECT_EQ(ed.formula_latex_at(1), "x^2");
  EXPECT_EQ(ed.formula_size_at(1), 11.0f);
  // "a" is text, so there is no formula to report.
  EXPECT_FALSE(ed.formula_latex_at(0).has_value());

  struct Step {
    const char* what;
    std::function<bool(Editor&)> edit;
    const char* width;
    const char* height;
    const char* border;
  };
  // The steps build on one another, so their order matters: the border step expects the 40.3 x
  // 20.0 of the resize before it. Sides below 8 are raised to 8, one by one, which makes 3 x 2
  // into 8 x 8 and the formula's 2 x 50 into 8 x 50. Turning the border off removes the attribute
  // instead of storing "false".
  const Step steps[] = {
      {"resize to 3 x 2", [](Editor& e) { return e.resize_image(1, 3, 2); }, "8.0", "8.0", "<yok>"},
      {"resize", [](Editor& e) { return e.resize_image(1, 40.26f, 20); }, "40.3", "20.0", "<yok>"},
      {"border on", [](Editor& e) { return e.toggle_image_border(1); }, "40.3", "20.0", "true"},
      {"formula keeps the border",
       [](Editor& e) { return e.set_formula(1, "QUJD", 2, 50, "\\frac{a}{b}", 14.26f, 4); }, "8.0",
       "50.0", "true"},
      {"border off", [](Editor& e) { return e.toggle_image_border(1); }, "8.0", "50.0", "<yok>"},
  };
  for (const Step& s : steps) {
    const auto before = saved(ed);
    const std::size_t steps_before = ed.undo_history().size();
    EXPECT_TRUE(s.edit(ed)) << s.what;
    // Fetched again, since the edit may have replaced the inline that the old pointer led to.
    m = media_at(ed, 1);
    EXPECT_EQ(attr(m, "width"), s.width) << s.what;
    EXPECT_EQ(attr(m, "height"), s.height) << s.what;
    EXPECT_EQ(attr(m, "imageBorder"), s.border) << s.what;
    EXPECT_EQ(ed.undo_history().size(), steps_before + 1) << s.what;
    // The undo is tried on a copy, so that the editor itself keeps the step and the next one can
    // build on it.
    Editor copy = ed;
    copy.undo_step();
    EXPECT_EQ(saved(copy), before) << s.what;
  }
  EXPECT_EQ(attr(m, "imageData"), "QUJD");
  EXPECT_EQ(ed.formula_latex_at(1), "\\frac{a}{b}");
  EXPECT_EQ(ed.formula_size_at(1), 14.3f); // stored with one decimal
  EXPECT_EQ(attr(m, "formulaDescent"), "4.00");

  // An offset without an image still takes its step; a barcode is no formula.
  const std::size_t n = ed.undo_history().size();
  EXPECT_TRUE(ed.resize_image(0, 10, 10));
  EXPECT_EQ(ed.undo_history().size(), n + 1);
  // The barcode goes in at 0 and pushes the formula from 1 to 2. The two queries then meet a media
  // inline that is not a formula, not plain text.
  editor_testing::place_caret(ed, 0);
  ed.insert_barcode("X1");
  EXPECT_FALSE(ed.formula_size_at(0).has_value());
  EXPECT_FALSE(ed.formula_latex_at(0).has_value());
  expect_consistent(ed, "after media edits");
}

// The picture's column is 6 wider than the picture, 100 + 6 = 106, and the text column gets the
// rest of the content width, 510.24 - 106 = 404.24. Side 0 puts the picture into the second
// column, side 1 into the first.
TEST(MediaEditTest, WrapsALoneImageIntoATwoColumnTable) {
  struct Case {
    uint8_t side;
    float first_col, second_col;
    std::size_t image_cell;
  };
  const float text_col = (595.28f - 42.52f - 42.52f) - 106.0f;
  const Case cases[] = {{0, text_col, 106.0f, 1}, {1, 106.0f, text_col, 0}};
  for (const Case& c : cases) {
    Document doc = editor_test::paras_doc({"önce"});
    doc.elements.emplace_back(Paragraph{});
    // The line feed of the empty paragraph between the two texts. "önce" and its own line feed
    // take offsets 0 to 4, so this one is at 5, where the picture is put to stand alone.
    doc.text += "\n";
    doc.elements.emplace_back(para_over(doc, "sonra"));
    Editor ed(doc);
    editor_testing::place_caret(ed, 5);
    ed.insert_image_exact(kPng, 100, 50);
    expect_consistent(ed, "before wrapping");
    const auto before = saved(ed);
    EXPECT_TRUE(ed.wrap_image_in_table(5, c.side));
    expect_consistent(ed, "wrapped");
    // The insertion and the wrapping, one step for either.
    EXPECT_EQ(ed.undo_history().size(), 2u);
    // The table takes the place of the picture's paragraph, so it has the same index between the
    // two texts.
    const udf_model::Table* table = ed.document().elements[1].table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->column_count, 2);
    EXPECT_EQ(table->attrs.find("border")->second, "borderNone");
    const std::string spans = table->attrs.find("columnSpans")->second.str();
    const std::size_t comma = spans.find(',');
    ASSERT_NE(comma, std::string::npos);
    // Compared exactly: the widths must come through being written into the attribute and parsed
    // back as 32-bit floats.
    EXPECT_EQ(udf_model::parse_f32(spans.substr(0, comma)), c.first_col) << spans;
    EXPECT_EQ(udf_model::parse_f32(spans.substr(comma + 1)), c.second_col) << spans;
    ASSERT_EQ(table->rows.size(), 1u);
    ASSERT_EQ(table->rows[0].cells.size(), 2u);
    const Paragraph* img = table->rows[0].cells[c.image_cell].elements[0].paragraph();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->inlines[0].other()->name, "image");
    // 1 - image_cell is the other of the two cells. It gets a new paragraph with nothing but its
    // line feed, and the caret goes there so that text can be typed beside the picture.
    const Paragraph* fresh = table->rows[0].cells[1 - c.image_cell].elements[0].paragraph();
    ASSERT_EQ(fresh->inlines.size(), 1u);
    EXPECT_EQ(ed.head(), fresh->inlines[0].start());
    EXPECT_EQ(base::utf8_char_range(ed.document().text, ed.head(), 1), "\n");
    // Takes back the wrapping alone; the picture's insertion is the step before it and stays.
    ed.undo_step();
    EXPECT_EQ(saved(ed), before);
  }
}

TEST(MediaEditTest, WrapIsRefusedUnlessTheImageStandsAloneAtTopLevel) {
  // With text beside it.
  Editor ed(editor_test::paras_doc({"ab"}));
  editor_testing::place_caret(ed, 1);
  ed.insert_image_exact(kPng, 50, 50);
  const std::size_t steps = ed.undo_history().size();
  // A refusal returns false and adds no undo step, unlike resizing at an offset without an image.
  EXPECT_FALSE(ed.wrap_image_in_table(1, 0));
  EXPECT_FALSE(ed.wrap_image_in_table(0, 0)); // no image there
  EXPECT_EQ(ed.undo_history().size(), steps);

  // Alone at top level, but the header is being edited.
  Editor in_header(editor_test::paras_doc({""}));
  in_header.insert_image_exact(kPng, 50, 50);
  // Switches the region without touching the document, so the refusal can come from the region
  // alone. Back in the body, the same call on the same picture succeeds.
  editor_testing::raw(in_header).region_ = Region::Header;
  EXPECT_FALSE(in_header.wrap_image_in_table(0, 0));
  EXPECT_EQ(in_header.region(), Region::Header);
  editor_testing::raw(in_header).region_ = Region::Body;
  EXPECT_TRUE(in_header.wrap_image_in_table(0, 0));

  // In a table cell.
  Document doc = editor_test::paras_doc({"x"});
  udf_model::Table t;
  t.column_count = 1;
  udf_model::TableRow row;
  udf_model::TableCell cell;
  Paragraph p;
  udf_model::OtherInline img;
  img.name = "image";
  // The offsets are set by hand and must match the text: "x" and its line feed are 0 and 1, the
  // placeholder is 2 and the cell's line feed 3.
  img.start = 2;
  img.length = 1;
  p.inlines.emplace_back(img);
  p.inlines.emplace_back(run_at(3, 1));
  doc.text += "\xC2\xB8\n";
  cell.elements.emplace_back(std::move(p));
  row.cells.push_back(std::move(cell));
  t.rows.push_back(std::move(row));
  doc.elements.emplace_back(std::move(t));
  // The picture is part of the document from the start, so the history is empty and shows that the
  // refusal added nothing.
  Editor in_cell(doc);
  EXPECT_FALSE(in_cell.wrap_image_in_table(2, 0));
  EXPECT_TRUE(in_cell.undo_history().empty());
  // Resizing finds images in cells too.
  EXPECT_TRUE(in_cell.resize_image(2, 20, 30));
  EXPECT_EQ(attr(media_at(in_cell, 2), "width"), "20.0");
}

// The offsets count characters and take in the dollar signs, with end one past the last: "$x^2$"
// is [0, 5). The latex text leaves the signs out. own_line holds when there are at most blanks
// beside the span on its line.
TEST(DollarMathTest, FindsFormulaSpans) {
  struct Span {
    std::string latex;
    uint32_t start, end;
    bool own_line;
  };
  struct Case {
    std::string text;
    std::vector<Span> spans;
  };
  // A blank inside a delimiter, a backslash before it, a line break between the two or a digit
  // after the closing one rules a span out. "$ş$ü" ends at 3, not at its byte offset 4. Two
  // formulas on one line are not alone, so own_line is false for both. A formula may have 300
  // characters but not 301.
  const Case cases[] = {
      {"$x^2$", {{"x^2", 0, 5, true}}},
      {"a $x^2$ b", {{"x^2", 2, 7, false}}},
      {"$$\\int f$$\n", {{"\\int f", 0, 10, true}}},
      {"  $$ \\int f$$ \t\nx", {}}, // a blank after the opening delimiter
      {"  $$\\int f$$ \t\nx", {{"\\int f", 2, 12, true}}},
      {"$ x$", {}},
      {"$x $", {}},
      {"\\$x$", {}},
      {"$5 ve $10", {}},
      {"$a\nb$", {}},
      {"$a$ $b$", {{"a", 0, 3, false}, {"b", 4, 7, false}}},
      {"$a$5", {}},
      {"$a\\$b$", {{"a\\$b", 0, 6, true}}},
      {"$ş$ü", {{"ş", 0, 3, false}}},
      {"$" + std::string(300, 'x') + "$", {{std::string(300, 'x'), 0, 302, true}}},
      {"$" + std::string(301, 'x') + "$", {}},
      {"$", {}},
  };
  for (const Case& c : cases) {
    Document doc = editor_test::paras_doc({c.text});
    Editor ed(doc);
    const auto found = ed.dollar_math_spans();
    // Stops the test when the counts differ, since the loop below uses one index for both lists.
    ASSERT_EQ(found.size(), c.spans.size()) << c.text;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].latex, c.spans[i].latex) << c.text;
      EXPECT_EQ(found[i].start, c.spans[i].start) << c.text;
      EXPECT_EQ(found[i].end, c.spans[i].end) << c.text;
      EXPECT_EQ(found[i].own_line, c.spans[i].own_line) << c.text;
    }
  }
}

} // namespace
} // namespace editor_core
