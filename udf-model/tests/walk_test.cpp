// The element walk: text order through cells, nested tables and kept
// elements, skipping and stopping, and the offset stretches built on it.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "udf-model/document.h"
#include "udf-model/walk.h"

namespace udf_model {
namespace {

// A paragraph with one run per (start, length); `tag` goes into its attrs.
Paragraph para(std::vector<std::pair<Offset, Offset>> runs, const char* tag) {
  Paragraph p;
  for (const auto& [start, length] : runs) {
    Run r;
    r.start = start;
    r.length = length;
    p.inlines.emplace_back(r);
  }
  p.attrs.emplace("tag", tag);
  return p;
}

Table table(std::vector<std::vector<Element>> cells_of_one_row) {
  Table t;
  t.rows.emplace_back();
  for (auto& elements : cells_of_one_row) {
    TableCell cell;
    cell.elements = std::move(elements);
    t.rows.back().cells.push_back(std::move(cell));
  }
  return t;
}

// body a, table [b | nested [c] d], footer [e], body f
std::vector<Element> sample() {
  std::vector<Element> out;
  out.emplace_back(para({{0, 2}}, "a"));
  out.emplace_back(table({{Element(para({{2, 1}}, "b"))},
                          {Element(table({{Element(para({{4, 1}}, "c"))}})),
                           Element(para({}, "d"))}}));
  OtherElement footer;
  footer.name = std::string(kFooterName);
  footer.children.emplace_back(para({{9, 3}}, "e"));
  out.emplace_back(footer);
  out.emplace_back(para({{12, 1}}, "f"));
  return out;
}

std::string tags(const std::vector<const Paragraph*>& seen) {
  std::string out;
  for (const Paragraph* p : seen) {
    out += p->attrs.find(std::string_view("tag"))->second.str();
  }
  return out;
}

TEST(Walk, ParagraphsInTextOrderAtAnyDepth) {
  const std::vector<Element> elements = sample();
  std::vector<const Paragraph*> seen;
  EXPECT_TRUE(walk_paragraphs(elements, [&](const Paragraph& p) { seen.push_back(&p); }));
  EXPECT_EQ(tags(seen), "abcdef");

  // A visitor answering true ends the walk, and the walk says so.
  seen.clear();
  EXPECT_FALSE(walk_paragraphs(elements, [&](const Paragraph& p) {
    seen.push_back(&p);
    return seen.size() == 3;
  }));
  EXPECT_EQ(tags(seen), "abc");
}

TEST(Walk, OverSkipsAnElementsContent) {
  std::vector<Element> elements = sample();
  std::vector<const Paragraph*> seen;
  walk_elements(elements, [&](Element& e) {
    if (e.table() != nullptr) {
      return WalkStep::kOver;
    }
    if (const Paragraph* p = e.paragraph()) {
      seen.push_back(p);
    }
    return WalkStep::kInto;
  });
  EXPECT_EQ(tags(seen), "aef");
}

TEST(Walk, StretchesAndLeafCursor) {
  const std::vector<Element> elements = sample();
  EXPECT_EQ(paragraph_stretch(*elements[0].paragraph()), (TextStretch{0, 2}));
  EXPECT_EQ(paragraph_stretch(para({}, "x")), std::nullopt);
  // The table's stretch spans its nested table; the empty paragraph adds none.
  EXPECT_EQ(element_stretch(elements[1]), (TextStretch{2, 5}));
  EXPECT_EQ(element_stretch(Element(para({}, "x"))), std::nullopt);

  // Leaves: b raises the cursor to 3, c to 5, the empty d adds one.
  Offset cursor = 2;
  advance_over_leaves(elements[1], cursor);
  EXPECT_EQ(cursor, 6u);
  // A cursor already past a paragraph's end stays where it is.
  cursor = 20;
  advance_over_leaves(elements[0], cursor);
  EXPECT_EQ(cursor, 20u);
}

} // namespace
} // namespace udf_model
