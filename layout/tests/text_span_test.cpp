/*
 * Checks two helpers that work out which character positions an element covers, using small trees
 * built in memory. The builders make paragraphs from (start, length) pairs and wrap elements in
 * one-row tables, and the tests compare the results with positions worked out by hand.
 */
#include <gtest/gtest.h>

#include "layout/text_span.h"

namespace {

using udf_model::Element;
using udf_model::Paragraph;
using udf_model::Run;
using udf_model::Table;
using udf_model::TableCell;
using udf_model::TableRow;

Element paragraph_with(std::vector<std::pair<std::size_t, std::size_t>> runs) {
  Paragraph p;
  for (auto [start, length] : runs) {
    Run r;
    r.start = start;
    r.length = length;
    p.inlines.emplace_back(r);
  }
  return Element(p);
}

// Puts each element in a cell of its own, all in one row.
Element table_of(std::vector<Element> cells) {
  Table t;
  TableRow row;
  for (auto& e : cells) {
    TableCell c;
    c.elements.push_back(std::move(e));
    row.cells.push_back(std::move(c));
  }
  t.rows.push_back(std::move(row));
  return Element(t);
}

TEST(ElementRunSpan, ParagraphsTablesAndNesting) {
  EXPECT_FALSE(layout::element_run_span(paragraph_with({})).first);
  EXPECT_FALSE(layout::element_run_span(paragraph_with({})).last);

  // The runs are out of order on purpose: first is the smallest start, 4, and last the largest
  // end, 9 + 2 = 11, not the end of the final run.
  auto s = layout::element_run_span(paragraph_with({{9, 2}, {4, 1}, {5, 0}}));
  EXPECT_EQ(s.first, 4u);
  EXPECT_EQ(s.last, 11u);

  // Only the non-empty cell counts.
  s = layout::element_run_span(table_of({paragraph_with({}), paragraph_with({{12, 3}})}));
  EXPECT_EQ(s.first, 12u);
  EXPECT_EQ(s.last, 15u);

  // A kept element is searched through its children.
  udf_model::OtherElement other;
  other.name = "header";
  other.children.push_back(table_of({paragraph_with({{2, 5}})}));
  other.children.push_back(paragraph_with({{20, 1}}));
  s = layout::element_run_span(Element(other));
  EXPECT_EQ(s.first, 2u);
  EXPECT_EQ(s.last, 21u);
}

TEST(LeafWalkEnd, EmptyParagraphsCountOneCharacterEach) {
  std::size_t cursor = 30;
  // Four paragraphs without runs move the cursor from 30 to 34.
  layout::leaf_walk_end::walk(
      table_of({paragraph_with({}), paragraph_with({}), paragraph_with({}), paragraph_with({})}),
      cursor);
  EXPECT_EQ(cursor, 34u);

  cursor = 30;
  // Runs set the cursor to their end: 31 + 2 = 33, then 33 + 4 = 37.
  layout::leaf_walk_end::walk(table_of({paragraph_with({{31, 2}}), paragraph_with({{33, 4}})}),
                              cursor);
  EXPECT_EQ(cursor, 37u);

  // The cursor never moves back.
  cursor = 50;
  layout::leaf_walk_end::walk(paragraph_with({{1, 2}}), cursor);
  EXPECT_EQ(cursor, 50u);
}

} // namespace
