// Named styles: where new styles go, what an update keeps, deleting a style
// and forgetting it in the tree, applying a style in place of direct
// formatting, and each edit undoing to the same saved bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "editor-core/editor.h"
#include "editor-core/styles.h"
#include "editor-core/testing/raw_state.h"
#include "editor-core/tests/text_doc.h"
#include "udf-io/write.h"

namespace editor_core {
namespace {

using udf_model::Document;
using udf_model::Paragraph;
using udf_model::Run;

// Start and length count characters, not bytes, so callers take the start from utf8_char_count of
// the text so far. The style and attributes stay at their defaults.
Run run_at(Offset start, Offset length) {
  Run r;
  r.start = start;
  r.length = length;
  return r;
}

// Writes the document out so that two states can be compared as a whole, including parts a test
// does not look at one by one. A failed write is recorded as a test failure and yields an empty
// vector, so two failed writes comparing equal still cannot let a test pass.
std::vector<uint8_t> saved(const Editor& ed) {
  auto bytes = udf_io::write::write_udf(ed.document());
  EXPECT_TRUE(bytes.has_value());
  return bytes ? *bytes : std::vector<uint8_t>{};
}

// Keeps the order of the document's style list, since the tests check where a style lands as well
// as whether it is there.
std::vector<std::string> names(const Editor& ed) {
  std::vector<std::string> out;
  for (const auto& s : ed.document().styles) {
    out.push_back(s.name);
  }
  return out;
}

udf_model::NamedStyle style(std::string name, udf_model::AttrMap attrs = {}) {
  udf_model::NamedStyle s;
  s.name = std::move(name);
  s.attrs = std::move(attrs);
  return s;
}

// The starting document already lists "default" and "hvl-default"; the expected lists below count
// on both being there, in that order.
TEST(StylesTest, AddPlacesNewStylesAfterTheBaseStylesAndUpdatesKeepTheirOwnKeys) {
  Editor ed(editor_test::paras_doc({"Bir"}));
  // Written straight into the document, past the editor's own edits, so the undo history stays
  // empty and the size of 1 checked below counts add_style alone.
  editor_testing::raw(ed).doc_.styles.push_back(style("A"));
  const auto before = saved(ed);
  // Both name and label come with outer spaces, which must be trimmed. The new style takes index
  // 2, right after the two base styles, which pushes "A" from 2 to 3.
  EXPECT_TRUE(ed.add_style("  Başlık_1 ", std::string_view(" Başlık "), {{"bold", "true"}}));
  EXPECT_EQ(names(ed), (std::vector<std::string>{"default", "hvl-default", "Başlık_1", "A"}));
  const auto list = ed.style_list();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[2], (std::pair<std::string, std::string>{"Başlık_1", "Başlık"}));
  // "A" has no "description", so its name stands in as the label.
  EXPECT_EQ(list[3], (std::pair<std::string, std::string>{"A", "A"}));
  EXPECT_EQ(ed.style_attrs("Başlık_1"), (std::vector<std::pair<std::string, std::string>>{
                                            {"bold", "true"}, {"description", "Başlık"}}));
  EXPECT_TRUE(ed.style_attrs("yok").empty());
  EXPECT_EQ(ed.undo_history().size(), 1u);
  EXPECT_TRUE(ed.is_dirty());
  // The undo runs on a copy, which carries the history with it; ed keeps the added style for the
  // update checks that follow.
  Editor undone = ed;
  undone.undo_step();
  EXPECT_EQ(saved(undone), before);

  // An update replaces the map but keeps "FONT_ATTRIBUTE_KEY" and "description"
  // it does not give; the base style "default" can be updated.
  editor_testing::raw(ed).doc_.styles[0].attrs = {
      {"FONT_ATTRIBUTE_KEY", "k"}, {"description", "Varsayılan"}, {"x", "1"}};
  // With no label given, the old description survives, while "x" is neither given again nor one of
  // the kept keys and so disappears.
  EXPECT_TRUE(ed.add_style("default", std::nullopt, {{"size", "14"}}));
  EXPECT_EQ(ed.style_attrs("default"),
            (std::vector<std::pair<std::string, std::string>>{
                {"FONT_ATTRIBUTE_KEY", "k"}, {"description", "Varsayılan"}, {"size", "14"}}));
  // A given label wins over the old one.
  EXPECT_TRUE(ed.add_style("default", std::string_view("Yeni"), {}));
  EXPECT_EQ(ed.style_list()[0].second, "Yeni");
}

// A refused call must leave no trace: same style list, no undo step and no dirty flag.
TEST(StylesTest, AddRefusals) {
  struct Case {
    const char* what;
    std::vector<std::string> existing;
    std::string name;
  };
  // A base style can be updated but not created, so "default" is refused when the list holds only
  // "A". The name of three spaces is empty once trimmed and is refused like the empty one.
  const Case cases[] = {
      {"base style missing", {"A"}, "default"},
      {"other base style missing", {}, "hvl-default"},
      {"only spaces", {"default", "hvl-default"}, "   "},
      {"empty", {"default"}, ""},
  };
  for (const Case& c : cases) {
    Document doc = editor_test::paras_doc({"x"});
    doc.styles.clear();
    for (const auto& n : c.existing) {
      doc.styles.push_back(style(n));
    }
    Editor ed(doc);
    EXPECT_FALSE(ed.add_style(c.name, std::nullopt, {{"bold", "true"}})) << c.what;
    EXPECT_EQ(ed.document().styles, doc.styles) << c.what;
    EXPECT_TRUE(ed.undo_history().empty()) << c.what;
    EXPECT_FALSE(ed.is_dirty()) << c.what;
  }
  // Without any base style a new style goes to the end.
  Document doc = editor_test::paras_doc({"x"});
  doc.styles = {style("B")};
  Editor ed(doc);
  ed.add_style("C", std::nullopt, {});
  EXPECT_EQ(names(ed), (std::vector<std::string>{"B", "C"}));
}

// A reference to a style is the "resolver" attribute holding its name. The document is built by
// hand to place such references at each depth the deletion has to reach, with one reference to "T"
// that must survive.
TEST(StylesTest, DeleteForgetsTheStyleEverywhere) {
  // Body paragraph, run, table cell paragraph and header paragraph name it.
  Document doc = editor_test::paras_doc({"Gövde", "Başka"});
  doc.styles.push_back(style("S"));
  doc.styles.push_back(style("T"));
  auto* p0 = doc.elements[0].paragraph();
  p0->attrs["resolver"] = "S";
  p0->inlines[0].run()->attrs["resolver"] = "S";
  doc.elements[1].paragraph()->attrs["resolver"] = "T";
  udf_model::Table table;
  table.column_count = 1;
  udf_model::TableRow row;
  udf_model::TableCell cell;
  Paragraph cp;
  cp.attrs["resolver"] = "S";
  // The start is taken before the line feed is appended, so the run covers exactly that new
  // character. "Gövde\nBaşka\n" is 12 characters but 14 bytes, so this run starts at 12 and the
  // header's at 13; a byte count would point past the text.
  cp.inlines.emplace_back(run_at(base::utf8_char_count(doc.text), 1));
  doc.text += "\n";
  cell.elements.emplace_back(std::move(cp));
  row.cells.push_back(std::move(cell));
  table.rows.push_back(std::move(row));
  doc.elements.emplace_back(std::move(table));
  udf_model::OtherElement header;
  header.name = "header";
  Paragraph hp;
  hp.attrs["resolver"] = "S";
  hp.inlines.emplace_back(run_at(base::utf8_char_count(doc.text), 1));
  doc.text += "\n";
  header.children.emplace_back(std::move(hp));
  doc.elements.emplace_back(std::move(header));

  Editor ed(doc);
  const auto before = saved(ed);
  EXPECT_TRUE(ed.delete_style("S"));
  EXPECT_EQ(names(ed), (std::vector<std::string>{"default", "hvl-default", "T"}));
  EXPECT_FALSE(ed.document().elements[0].paragraph()->attrs.contains("resolver"));
  EXPECT_FALSE(ed.document().elements[0].paragraph()->inlines[0].run()->attrs.contains("resolver"));
  // Only references to the deleted name go; one naming another style stays.
  EXPECT_EQ(ed.document().elements[1].paragraph()->attrs.at("resolver"), "T");
  EXPECT_FALSE(
      ed.document().elements[2].table()->rows[0].cells[0].elements[0].paragraph()->attrs.contains(
          "resolver"));
  EXPECT_FALSE(
      ed.document().elements[3].other()->children[0].paragraph()->attrs.contains("resolver"));
  EXPECT_EQ(ed.undo_history().size(), 1u);
  // The style and all its removed references must come back in this single step.
  ed.undo_step();
  EXPECT_EQ(saved(ed), before);

  // Both base styles, an empty name and an unknown name are refused. Each gets a fresh editor, so
  // one refusal cannot hide the effect of another.
  for (const char* refused : {"hvl-default", "default", "", "yok"}) {
    Editor other(doc);
    EXPECT_FALSE(other.delete_style(refused)) << refused;
    EXPECT_EQ(other.document().styles, doc.styles) << refused;
    EXPECT_TRUE(other.undo_history().empty()) << refused;
  }
}

TEST(StylesTest, ApplyReplacesDirectFormattingOfTheTouchedParagraphs) {
  Document doc = editor_test::paras_doc({"Bir", "İki", "Üç"});
  doc.styles.push_back(style("S"));
  // Every paragraph starts with direct formatting on both itself and its run, so a touched one can
  // be told from an untouched one. The link is a run attribute rather than part of the run's
  // style, and must outlive the reset.
  for (auto& e : doc.elements) {
    Paragraph& p = *e.paragraph();
    p.style.alignment = 1;
    p.style.left_indent = 20;
    p.style.bulleted = true;
    p.style.tabs.push_back({50, 0, 0});
    udf_model::Run& r = *p.inlines[0].run();
    r.style.bold = true;
    r.style.size = 18;
    r.attrs["urlLinkData"] = "https://example.org";
  }
  struct Case {
    const char* what;
    Offset anchor, head;
    std::optional<std::string> name;
    std::vector<bool> touched;
    std::optional<std::string> at_caret; // resolver of the head's paragraph after
  };
  // "Bir\n" is [0, 4), "İki\n" [4, 8), "Üç\n" [8, 11).
  const Case cases[] = {
      {"caret", 5, 5, "S", {false, true, false}, "S"},
      {"selection across two", 2, 6, "S", {true, true, false}, "S"},
      {"selection ending at the next start", 0, 4, "S", {true, false, false}, std::nullopt},
      {"no name removes", 9, 9, std::nullopt, {false, false, true}, std::nullopt},
  };
  for (const Case& c : cases) {
    Document d = doc;
    // Gives the "no name removes" case something to remove; in the other cases it must stay as it
    // is. The change goes to the copy, so the shared document remains the same for each case.
    d.elements[2].paragraph()->attrs["resolver"] = "S";
    Editor ed(d);
    editor_testing::place(ed, c.anchor, c.head);
    const auto before = saved(ed);
    ed.apply_paragraph_resolver(c.name ? std::optional<std::string_view>(*c.name) : std::nullopt);
    for (std::size_t i = 0; i < 3; ++i) {
      const Paragraph& p = *ed.document().elements[i].paragraph();
      const udf_model::Run& r = *p.inlines[0].run();
      if (c.touched[i]) {
        EXPECT_EQ(p.style, udf_model::ParagraphStyle{}) << c.what << i;
        EXPECT_EQ(r.style, udf_model::CharStyle{}) << c.what << i;
        EXPECT_EQ(r.attrs.at("urlLinkData"), "https://example.org") << c.what << i;
        EXPECT_EQ(p.attrs.contains("resolver"), c.name.has_value()) << c.what << i;
      } else {
        // Compares the whole paragraph, so a stray change to its style, attributes or runs would
        // show.
        EXPECT_EQ(p, *d.elements[i].paragraph()) << c.what << i;
      }
    }
    EXPECT_EQ(ed.current_paragraph_resolver(), c.at_caret) << c.what;
    EXPECT_EQ(ed.undo_history().size(), 1u) << c.what;
    ed.undo_step();
    EXPECT_EQ(saved(ed), before) << c.what;
  }
}

TEST(StylesTest, ApplyWithTheCaretInACellTouchesOnlyThatCell) {
  Document doc = editor_test::paras_doc({"Önce"});
  udf_model::Table table;
  table.column_count = 2;
  udf_model::TableRow row;
  for (const char* t : {"a", "b"}) {
    udf_model::TableCell cell;
    Paragraph p;
    p.style.alignment = 2;
    // Each run covers a letter and its line feed. "Önce\n" takes characters 0 to 4, so "a" has [5,
    // 7) and "b" has [7, 9).
    p.inlines.emplace_back(run_at(base::utf8_char_count(doc.text), 2));
    doc.text += std::string(t) + "\n";
    cell.elements.emplace_back(std::move(p));
    row.cells.push_back(std::move(cell));
  }
  table.rows.push_back(std::move(row));
  doc.elements.emplace_back(std::move(table));
  Editor ed(doc);
  // Position 7 is both the end of the first cell's text and the start of the second's; it counts
  // as the second, so this also checks the boundary between cells.
  editor_testing::place_caret(ed, 7); // in "b"
  ed.apply_paragraph_resolver(std::string_view("hvl-default"));
  const auto& cells = ed.document().elements[1].table()->rows[0].cells;
  EXPECT_FALSE(cells[0].elements[0].paragraph()->attrs.contains("resolver"));
  // The neighbouring cell in the same row keeps its alignment of 2, while the caret's cell goes
  // back to 0 along with the rest of its direct formatting.
  EXPECT_EQ(cells[0].elements[0].paragraph()->style.alignment, 2);
  EXPECT_EQ(cells[1].elements[0].paragraph()->attrs.at("resolver"), "hvl-default");
  EXPECT_EQ(cells[1].elements[0].paragraph()->style.alignment, 0);
  EXPECT_EQ(ed.current_paragraph_resolver(), "hvl-default");
}

} // namespace
} // namespace editor_core
