// A document built only through the editor (header, footer, page numbers, a
// table with merged cells, a picture, a page break, landscape pages) saves,
// opens again unchanged and lays out with the page regions where they belong;
// undoing every step gives back the first saved bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor-core/editor.h"
#include "editor-core/offsets.h"
#include "editor-core/testing/checker.h"
#include "layout/document.h"
#include "layout/tests/test_fonts.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"

namespace editor_core {
namespace {

constexpr std::string_view kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8AAAAMBAQAY3Y2wAAAAAElFTkSuQmCC";

std::vector<uint8_t> saved(const udf_model::Document& doc) {
  auto bytes = udf_io::write::write_udf(doc);
  EXPECT_TRUE(bytes.has_value());
  return bytes ? *bytes : std::vector<uint8_t>{};
}

void expect_consistent(const Editor& ed, const std::string& step) {
  const auto problem = editor_testing::check_document(ed);
  EXPECT_FALSE(problem.has_value()) << step << ": " << problem.value_or("");
}

std::size_t glyphs_between(const layout::Page& page, float top, float bottom) {
  std::size_t n = 0;
  for (const layout::GlyphRun& run : page.runs) {
    if (run.baseline > top && run.baseline <= bottom) {
      n += run.glyphs.size();
    }
  }
  return n;
}

layout::LayoutResult lay_out(const udf_model::Document& doc) {
  layout_test::TestFonts fonts;
  const layout::LayoutOptions options{};
  layout::LayoutResult result = layout::layout_document_with(doc, fonts, options);
  EXPECT_TRUE(fonts.errors().empty());
  return result;
}

// Builds the document step by step; each step is checked for consistency.
Editor build_document(std::size_t& steps) {
  Editor ed;
  const auto step = [&](const std::string& what) {
    ++steps;
    expect_consistent(ed, what);
  };
  ed.insert("Dava dilekçesi");
  step("body text");
  ed.press_enter();
  step("enter");
  ed.insert_table(2, 3);
  step("table");
  ed.insert("ilk hücre");
  step("cell text");
  // Select from the first cell into the third one of row 0 and merge them.
  Offset first = 0, third = 0;
  for (const ParaSpan& span : paragraph_spans(ed.document().elements)) {
    const auto* cell = std::get_if<CellPath>(&span.path);
    if (cell && cell->row == 0 && cell->cell == 0) {
      first = span.start;
    }
    if (cell && cell->row == 0 && cell->cell == 2) {
      third = span.start;
    }
  }
  ed.set_selection(first, third + 1);
  EXPECT_TRUE(ed.merge_cells());
  step("merge");
  ed.set_caret(ed.body_caret_bounds().value_or(Range{0, ed.text_len()}).second);
  ed.insert_image_exact(kPng, 120, 60);
  step("picture");
  ed.insert_page_break();
  step("page break");
  ed.insert("İkinci sayfa");
  step("second page");
  EXPECT_TRUE(ed.enter_region(udf_model::Region::Header, false, 0));
  ed.insert("Üst bilgi");
  step("header");
  ed.exit_region(false, 0);
  EXPECT_TRUE(ed.enter_region(udf_model::Region::Footer, false, 0));
  ed.insert("Alt bilgi");
  step("footer");
  ed.exit_region(true, static_cast<uint32_t>(ed.text_len()));
  step("exit");
  return ed;
}

TEST(EditorLayoutTest, BuiltDocumentSavesReopensAndLaysOut) {
  std::size_t steps = 0;
  Editor ed = build_document(steps);
  const std::vector<uint8_t> plain = saved(ed.document());
  PageNumberSpec spec;
  spec.prefix = "Sayfa ";
  ed.set_page_number(spec);
  expect_consistent(ed, "page numbers");
  PageNumberSpec stored = spec;
  stored.separator = "/"; // an empty separator is written as the default
  EXPECT_EQ(ed.page_number_config(), stored);

  const std::vector<uint8_t> bytes = saved(ed.document());
  auto reopened = udf_io::parse_udf(bytes);
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(reopened->text, ed.document().text);
  EXPECT_EQ(saved(*reopened), bytes);
  Editor again(*reopened);
  again.set_caret(0);
  expect_consistent(again, "reopened");
  EXPECT_EQ(again.page_number_config(), stored);

  // The merged row is one cell over the three columns.
  const udf_model::Table* table = nullptr;
  for (const auto& e : reopened->elements) {
    table = table ? table : e.table();
  }
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rows.size(), 2u);
  EXPECT_EQ(table->rows[0].cells.size(), 1u);
  EXPECT_EQ(table->rows[1].cells.size(), 3u);

  const layout::LayoutResult numbered = lay_out(*reopened);
  auto without = udf_io::parse_udf(plain);
  ASSERT_TRUE(without.has_value());
  const layout::LayoutResult unnumbered = lay_out(*without);
  ASSERT_EQ(numbered.pages.size(), 2u);
  ASSERT_EQ(unnumbered.pages.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const layout::Page& page = numbered.pages[i];
    // Header text above the body, footer text below it, on every page.
    EXPECT_GT(glyphs_between(page, 0, numbered.body_top), 0u) << i;
    EXPECT_GT(glyphs_between(page, numbered.body_bottom, numbered.page_height), 0u) << i;
    // Page numbers add glyphs to the footer area only.
    EXPECT_GT(glyphs_between(page, numbered.body_bottom, numbered.page_height),
              glyphs_between(unnumbered.pages[i], unnumbered.body_bottom, unnumbered.page_height))
        << i;
  }
  EXPECT_FALSE(numbered.pages[0].tables.empty());
  std::size_t pictures = 0;
  for (const layout::PlacedObject& o : numbered.pages[0].objects) {
    if (!o.barcode && o.image == kPng) {
      ++pictures;
      EXPECT_EQ(o.w, 120.0f);
      EXPECT_EQ(o.h, 60.0f);
    }
  }
  EXPECT_EQ(pictures, 1u);

  // Every step was one undo step: undoing them all gives the blank document.
  const std::vector<uint8_t> blank = saved(Editor().document());
  while (ed.can_undo()) {
    ed.undo_step();
  }
  EXPECT_EQ(saved(ed.document()), blank);
}

TEST(EditorLayoutTest, LandscapeMarginsAreDisplayedAsSet) {
  std::size_t steps = 0;
  Editor ed = build_document(steps);
  ed.set_page_format(1, 0, 10, 20, 30, 40, 15, 16);
  const udf_model::Document doc = *udf_io::parse_udf(saved(ed.document()));
  EXPECT_EQ(doc.page.left_margin, 30);
  EXPECT_EQ(doc.page.bottom_margin, 10);
  const layout::LayoutResult result = lay_out(doc);
  EXPECT_EQ(result.page_width, 841.89f);
  EXPECT_EQ(result.page_height, 595.28f);
  EXPECT_EQ(result.margin_left, 10);
  EXPECT_EQ(result.margin_right, 20);
  EXPECT_EQ(result.margin_top, 30);
  EXPECT_EQ(result.margin_bottom, 40);
}

} // namespace
} // namespace editor_core
