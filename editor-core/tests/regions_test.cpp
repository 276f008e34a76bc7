// Header, footer and page numbers: creating the blocks with the text offsets
// kept consistent, entering and leaving regions (the caret never left in
// header or footer text while the region says body), the page-number
// attributes and their text form, the page format and the background image,
// and each edit undoing to the same saved bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/utf.h"
#include "editor-core/editor.h"
#include "editor-core/offsets.h"
#include "editor-core/regions.h"
#include "editor-core/testing/checker.h"
#include "editor-core/testing/raw_state.h"
#include "editor-core/tests/text_doc.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"
#include "udf-model/page_number.h"

namespace editor_core {
namespace {

using udf_model::Document;
using udf_model::Paragraph;

// The style and attributes stay at their defaults, so comparing a run with this one by == also
// checks that it carries no format and no extra attribute.
udf_model::Run run_at(Offset start, Offset length) {
  udf_model::Run r;
  r.start = start;
  r.length = length;
  return r;
}

// Offsets count characters, not bytes: "Üst" is four bytes of UTF-8 but three characters, and the
// added 1 covers the paragraph's line feed. The start is the text's length so far, so the run must
// be built before the text is appended; after it, the start would point past the paragraph's own
// characters.
Paragraph para_over(Document& doc, const std::string& t) {
  Paragraph p;
  p.inlines.emplace_back(run_at(base::utf8_char_count(doc.text), base::utf8_char_count(t) + 1));
  doc.text += t + "\n";
  return p;
}

// The child paragraph is appended to the document's text during this call, so blocks and
// paragraphs have to be made in the order in which they stand in the document.
udf_model::OtherElement block(Document& doc, const char* name, const std::string& t) {
  udf_model::OtherElement e;
  e.name = name;
  e.children.emplace_back(para_over(doc, t));
  return e;
}

// "Üst\n" header, "Gövde\n" "İkinci\n" body, "Alt\n" footer.
Document hf_doc() {
  // The blank document's own paragraph is cleared first, so that the header's run alone claims
  // position 0. The ranges come out as header [0,4), "Gövde" [4,10), "İkinci" [10,17) and footer
  // [17,21); the caret cases below are worked out from these numbers.
  Document doc = Document::blank();
  doc.elements.clear();
  doc.elements.emplace_back(block(doc, "header", "Üst"));
  doc.elements.emplace_back(para_over(doc, "Gövde"));
  doc.elements.emplace_back(para_over(doc, "İkinci"));
  doc.elements.emplace_back(block(doc, "footer", "Alt"));
  return doc;
}

// Comparing whole saved files lets a test show that undo brought back text, elements, attributes
// and page settings together. A failed write is reported here and gives an empty vector, so the
// calling test goes on.
std::vector<uint8_t> saved(const Editor& ed) {
  auto bytes = udf_io::write::write_udf(ed.document());
  EXPECT_TRUE(bytes.has_value());
  return bytes ? *bytes : std::vector<uint8_t>{};
}

void expect_consistent(const Editor& ed, const std::string& what) {
  const auto problem = editor_testing::check_document(ed);
  EXPECT_FALSE(problem.has_value()) << what << ": " << problem.value_or("");
}

// A footer must exist, since the lookup's result is used without a null check. The reference
// points into the editor's live document, so read through it before the next edit or undo, and
// call again afterwards.
const udf_model::AttrMap& footer_attrs(const Editor& ed) {
  return find_hf_element(ed.document().elements, false)->attrs;
}

// ---- the page-number text form ----

TEST(PageNumberTextTest, PrintsElevenFieldsJoinedByUnitSeparators) {
  PageNumberSpec spec;
  spec.align = 2;
  spec.two = false;
  spec.separator = " / ";
  spec.prefix = "Sayfa ";
  spec.suffix = ".";
  spec.start = -12;
  spec.hide_first = true;
  spec.size = 10.5f;
  spec.italic = true;
  // The fields run align, two, separator, prefix, suffix, start, hide_first, hide_single, size,
  // bold, italic, with flags as 1 or 0. The literal is cut after a separator that a digit follows
  // because a hex escape swallows all hex digits after it: "\x1F0" in one piece would be a single,
  // too large character.
  EXPECT_EQ(page_number_spec_text(spec), "2\x1F"
                                         "0\x1F / \x1FSayfa \x1F.\x1F-12\x1F"
                                         "1\x1F"
                                         "0\x1F"
                                         "10.5\x1F"
                                         "0\x1F"
                                         "1");
  // A whole size prints without a fraction, "12" and not "12.0". The separators on both sides in
  // the search make sure the entire field is matched.
  spec.size = 12.0f;
  EXPECT_NE(page_number_spec_text(spec).find("\x1F"
                                             "12\x1F"),
            std::string::npos);
  EXPECT_EQ(parse_page_number_spec_text(page_number_spec_text(spec)), spec);
}

TEST(PageNumberTextTest, ReadsFieldsWithTheirDefaults) {
  struct Case {
    const char* what;
    std::string text;
    std::function<void(PageNumberSpec&)> expect; // applied to the defaults
  };
  // Being a std::string, this lets the plain literals in the table be joined with +.
  const std::string S = "\x1F";
  // Fields are found by position, so a case that tests a late field must fill or leave empty those
  // before it: "start" is the sixth field and needs five separators in front. A field that is
  // missing or can't be read falls back to its default, whereas a readable align above 2 is
  // brought down to 2.
  const Case cases[] = {
      {"empty text: two is missing, so on", "", [](PageNumberSpec&) {}},
      {"only align", "0", [](PageNumberSpec& s) { s.align = 0; }},
      {"align above 2", "+7", [](PageNumberSpec& s) { s.align = 2; }},
      {"align not a number", "x" + S + "1", [](PageNumberSpec&) {}},
      {"two only for exactly 1", "1" + S + "yes", [](PageNumberSpec& s) { s.two = false; }},
      {"texts as they are", "1" + S + "1" + S + " - " + S + "Sf " + S + "ş",
       [](PageNumberSpec& s) {
         s.separator = " - ";
         s.prefix = "Sf ";
         s.suffix = "ş";
       }},
      {"start trimmed and signed", "1" + S + "1" + S + S + S + S + " +42 ",
       [](PageNumberSpec& s) { s.start = 42; }},
      {"start not a number", "1" + S + "1" + S + S + S + S + "abc", [](PageNumberSpec&) {}},
      {"flags",
       "1" + S + "1" + S + S + S + S + "1" + S + "1" + S + "1" + S + "11" + S + "1" + S + "1",
       [](PageNumberSpec& s) { s.hide_first = s.hide_single = s.bold = s.italic = true; }},
      {"size", "1" + S + "1" + S + S + S + S + "1" + S + "0" + S + "0" + S + "9.5",
       [](PageNumberSpec& s) { s.size = 9.5f; }},
      {"size is not trimmed", "1" + S + "1" + S + S + S + S + "1" + S + "0" + S + "0" + S + " 9.5",
       [](PageNumberSpec&) {}},
      {"invalid UTF-8 replaced", "1" + S + "1" + S + "\xFF",
       [](PageNumberSpec& s) { s.separator = "\xEF\xBF\xBD"; }},
  };
  for (const Case& c : cases) {
    PageNumberSpec expected;
    // Each case changes only the fields it names on a default spec, so the comparison also proves
    // that the other fields kept their defaults.
    c.expect(expected);
    EXPECT_EQ(parse_page_number_spec_text(c.text), expected) << c.what;
  }
}

// ---- page-number attributes on the footer ----

TEST(PageNumberTest, SetWritesTheSpecBitsAndAttributes) {
  struct Case {
    uint8_t align;
    bool two, hide_first, hide_single;
    uint32_t bits;
  };
  // The bits add up from the choices: align gives 24, 40 or 72 for 0, 1 and 2, two adds 2048,
  // hide_first 4096 and hide_single 8192. The first case is therefore 72 + 2048 + 4096 = 6216.
  // Align 7 counts as 1, so the fourth is 40 + 2048 + 4096 + 8192 = 14376.
  const Case cases[] = {
      {2, true, true, false, 6216}, {0, false, false, false, 24},  {1, false, false, false, 40},
      {7, true, true, true, 14376}, {2, false, false, true, 8264},
  };
  for (const Case& c : cases) {
    Editor ed(editor_test::paras_doc({"Metin"}));
    const auto before = saved(ed);
    PageNumberSpec spec;
    spec.align = c.align;
    spec.two = c.two;
    spec.hide_first = c.hide_first;
    spec.hide_single = c.hide_single;
    ed.set_page_number(spec);
    const auto& attrs = footer_attrs(ed);
    EXPECT_EQ(attrs.at("pageNumber-spec"), "BSP32_" + std::to_string(c.bits));
    EXPECT_EQ(udf_model::page_number::parse(attrs.at("pageNumber-spec").view()), c.bits);
    // The footer was created inside the same undo step.
    EXPECT_EQ(ed.undo_history().size(), 1u);
    // Depth 0 shows that the group joining the footer's creation to the attribute changes was
    // closed again.
    EXPECT_EQ(ed.undo_group_depth(), 0u);
    expect_consistent(ed, "set_page_number");
    const auto back = ed.page_number_config();
    ASSERT_TRUE(back.has_value());
    // This differs from the text form, where an align of "+7" is read as 2 rather than 1.
    EXPECT_EQ(back->align, c.align == 0 || c.align == 2 ? c.align : 1); // other codes centre
    EXPECT_EQ(back->two, c.two);
    EXPECT_EQ(back->hide_first, c.hide_first);
    EXPECT_EQ(back->hide_single, c.hide_single);
    ed.undo_step();
    EXPECT_EQ(saved(ed), before);
  }
}

TEST(PageNumberTest, SetStoresSizesTextsAndStart) {
  struct Case {
    float size;
    const char* stored_size;
    int64_t start;
    const char* stored_start;
  };
  // A finite size is rounded to a whole number and held between 6 and 72: 10.5 becomes 11, 3.4
  // becomes 6, 100 becomes 72. NaN and infinity give the default 11, so infinity must be caught
  // before the upper limit applies. A start of 1 is stored as an empty string, and a large start
  // is stored unchanged.
  const Case cases[] = {
      {100, "72", 1, ""},
      {3.4f, "6", -5, "-5"},
      {10.5f, "11", 0, "0"},
      {std::numeric_limits<float>::quiet_NaN(), "11", 5000000, "5000000"},
      {std::numeric_limits<float>::infinity(), "11", 2, "2"},
  };
  for (const Case& c : cases) {
    Editor ed(hf_doc());
    auto& footer = *find_hf_element(editor_testing::raw(ed).doc_.elements, false);
    // Planting the face through the raw state records no undo step, which is why the history below
    // holds just the one from set_page_number.
    footer.attrs["pageNumber-fontFace"] = "Arial";
    PageNumberSpec spec;
    spec.size = c.size;
    spec.start = c.start;
    spec.prefix = "Sayfa ";
    spec.bold = true;
    ed.set_page_number(spec);
    const auto& a = footer_attrs(ed);
    EXPECT_EQ(a.at("pageNumber-fontSize"), c.stored_size) << c.size;
    EXPECT_EQ(a.at("pageNumber-pageStartNumStr"), c.stored_start) << c.start;
    EXPECT_EQ(a.at("pageNumber-fontFace"), "Arial"); // an existing face is kept
    EXPECT_EQ(a.at("pageNumber-color"), "-16777216");
    EXPECT_EQ(a.at("pageNumber-seperator"), "/");
    EXPECT_EQ(a.at("pageNumber-foreStr"), "Sayfa ");
    EXPECT_EQ(a.at("pageNumber-afterStr"), "");
    EXPECT_EQ(a.at("pageNumber-fontBold"), "true");
    EXPECT_EQ(a.at("pageNumber-fontItalic"), "false");
    EXPECT_EQ(ed.undo_history().size(), 1u);
    EXPECT_FALSE(ed.typing());
    EXPECT_TRUE(ed.is_dirty());
  }
}

TEST(PageNumberTest, ConfigReadsStoredValues) {
  struct Case {
    const char* what;
    udf_model::AttrMap attrs;
    int64_t start;
    float size;
    uint8_t align;
    bool two;
    std::string separator;
  };
  // Reading is more forgiving than writing: spaces around the start are dropped, text that is no
  // number gives 1, and -5000000 is limited to -999999. A malformed spec falls back to align 1
  // with two on, yet the other attributes are still read, as the size 14.5 shows. A missing
  // separator attribute reads as empty.
  const Case cases[] = {
      {"start with spaces",
       {{"pageNumber-spec", "BSP32_72"}, {"pageNumber-pageStartNumStr", " 12 "}},
       12,
       11,
       2,
       false,
       ""},
      {"start not a number",
       {{"pageNumber-spec", "BSP32_24"}, {"pageNumber-pageStartNumStr", "abc"}},
       1,
       11,
       0,
       false,
       ""},
      {"start clamped",
       {{"pageNumber-spec", "BSP32_40"}, {"pageNumber-pageStartNumStr", "-5000000"}},
       -999999,
       11,
       1,
       false,
       ""},
      {"bare sign",
       {{"pageNumber-spec", "BSP32_40"}, {"pageNumber-pageStartNumStr", "+"}},
       1,
       11,
       1,
       false,
       ""},
      {"malformed spec",
       {{"pageNumber-spec", "auto"}, {"pageNumber-fontSize", "14.5"}},
       1,
       14.5f,
       1,
       true,
       ""},
      {"size not a number",
       {{"pageNumber-spec", "BSP32_2088"},
        {"pageNumber-fontSize", "büyük"},
        {"pageNumber-seperator", "-"}},
       1,
       11,
       1,
       true,
       "-"},
  };
  for (const Case& c : cases) {
    Editor ed(hf_doc());
    // The whole attribute map is replaced, so each case sees its own attributes and nothing else
    // on the footer.
    find_hf_element(editor_testing::raw(ed).doc_.elements, false)->attrs = c.attrs;
    const auto spec = ed.page_number_config();
    ASSERT_TRUE(spec.has_value()) << c.what;
    EXPECT_EQ(spec->start, c.start) << c.what;
    EXPECT_EQ(spec->size, c.size) << c.what;
    EXPECT_EQ(spec->align, c.align) << c.what;
    EXPECT_EQ(spec->two, c.two) << c.what;
    EXPECT_EQ(spec->separator, c.separator) << c.what;
  }
  EXPECT_FALSE(Editor(hf_doc()).page_number_config().has_value()); // no "pageNumber-spec" attribute
  EXPECT_FALSE(Editor(editor_test::paras_doc({"a"})).page_number_config().has_value()); // no footer
}

TEST(PageNumberTest, ToggleCreatesTheFooterAndRemovesEveryPageNumberKey) {
  Editor ed(editor_test::paras_doc({"Metin"}));
  const auto before = saved(ed);
  // The result is the new state: true when page numbers were switched on, false when they were
  // taken away.
  EXPECT_TRUE(ed.toggle_page_number());
  EXPECT_EQ(ed.undo_history().size(), 1u);
  expect_consistent(ed, "toggle on");
  EXPECT_EQ(footer_attrs(ed), (udf_model::AttrMap{{"pageNumber-color", "-16777216"},
                                                  {"pageNumber-fontBold", "false"},
                                                  {"pageNumber-fontFace", "Times New Roman"},
                                                  {"pageNumber-fontItalic", "false"},
                                                  {"pageNumber-fontSize", "11"},
                                                  {"pageNumber-foreStr", ""},
                                                  {"pageNumber-seperator", "/"},
                                                  {"pageNumber-spec", "BSP32_2088"}}));
  PageNumberSpec spec;
  spec.start = 3;
  spec.suffix = " sayfa";
  ed.set_page_number(spec);
  // Toggling on wrote eight keys; set_page_number adds "pageNumber-afterStr" and
  // "pageNumber-pageStartNumStr", which makes ten. Removal has to cover those two as well, not
  // just the keys that toggling wrote.
  EXPECT_EQ(std::count_if(footer_attrs(ed).begin(), footer_attrs(ed).end(),
                          [](const auto& kv) { return kv.first.starts_with("pageNumber-"); }),
            10);
  // This key lacks the "pageNumber-" prefix and must survive the removal. It is planted without an
  // undo step, so the history counts three edits: toggle on, set, toggle off. Undoing the first
  // one removes the footer, and this key with it.
  find_hf_element(editor_testing::raw(ed).doc_.elements, false)->attrs["other"] = "kalır";
  EXPECT_FALSE(ed.toggle_page_number());
  EXPECT_EQ(footer_attrs(ed), (udf_model::AttrMap{{"other", "kalır"}}));
  EXPECT_FALSE(ed.page_number_config().has_value());
  EXPECT_EQ(ed.undo_history().size(), 3u);
  ed.undo_step();
  ed.undo_step();
  ed.undo_step();
  EXPECT_EQ(saved(ed), before);
}

TEST(PageNumberTest, AFooterAddedToABlankDocumentOwnsItsOwnLineFeed) {
  // A blank document's one paragraph has no line feed in the text yet; the
  // new footer must not take the character that paragraph stands for.
  for (const bool toggle : {true, false}) {
    Editor ed(Document::blank());
    const auto before = saved(ed);
    if (toggle) {
      EXPECT_TRUE(ed.toggle_page_number());
    } else {
      EXPECT_TRUE(ed.enter_region(Region::Footer, false, 0));
    }
    // The first line feed is now the body paragraph's and the second the footer's, hence the
    // footer's start of 1. With a single line feed both paragraphs would claim position 0. Undo
    // has to take both away again for the saved bytes to match.
    EXPECT_EQ(ed.document().text, "\n\n");
    EXPECT_EQ(
        find_hf_element(ed.document().elements, false)->children[0].paragraph()->inlines[0].start(),
        1u);
    expect_consistent(ed, "footer on a blank document");
    ed.undo_step();
    EXPECT_EQ(saved(ed), before);
  }
}

TEST(PageNumberTest, ANewFooterLeavesTheCaretInTheBody) {
  Editor ed(editor_test::paras_doc({"Bir", "İki"}));
  editor_testing::place(ed, 2, 8); // the text's end, allowed while there is no footer
  ed.toggle_page_number();
  EXPECT_EQ(ed.anchor(), 2u);
  // The text "Bir\nİki\n" is 8 characters long, so position 8 becomes the footer's first character
  // once the footer exists. The head moves back to 7, the last body position, while the anchor at
  // 2 is already in the body and stays.
  EXPECT_EQ(ed.head(), 7u);
  expect_consistent(ed, "footer added under the caret");
}

TEST(PageNumberTest, RepairReplacesAutoInHeaderAndFooterWithoutAnUndoStep) {
  Editor ed(hf_doc());
  editor_testing::raw(ed).doc_.elements[0].other()->attrs["pageNumber-spec"] = "auto";
  find_hf_element(editor_testing::raw(ed).doc_.elements, false)->attrs["pageNumber-spec"] = "auto";
  EXPECT_TRUE(ed.repair_page_number_spec());
  EXPECT_EQ(ed.document().elements[0].other()->attrs.at("pageNumber-spec"), "BSP32_2088");
  EXPECT_EQ(footer_attrs(ed).at("pageNumber-spec"), "BSP32_2088");
  // A second call finds no "auto" left and reports that nothing changed.
  EXPECT_FALSE(ed.repair_page_number_spec());
  EXPECT_TRUE(ed.undo_history().empty());
  // The match is exact, including case, so "AUTO" is left as it is.
  find_hf_element(editor_testing::raw(ed).doc_.elements, false)->attrs["pageNumber-spec"] = "AUTO";
  EXPECT_FALSE(ed.repair_page_number_spec());
}

// ---- header and footer blocks, entering and leaving ----

TEST(RegionsTest, EnteringTheHeaderCreatesItAtTheStartAndShiftsTheBody) {
  Document doc = editor_test::paras_doc({"Bir", "İki"});
  Editor ed(doc);
  editor_testing::place_caret(ed, 5); // on "k"
  const auto before = saved(ed);
  EXPECT_TRUE(ed.enter_region(Region::Header, false, 0));
  // The header's line feed goes in front of the whole text, so each body run must move by one:
  // "Bir" from 0 to 1 and "İki" from 4 to 5. A run left unshifted would overlap its neighbour and
  // hold the wrong characters.
  EXPECT_EQ(ed.document().text, "\nBir\nİki\n");
  ASSERT_EQ(ed.document().elements.size(), 3u);
  const auto* header = ed.document().elements[0].other();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->name, "header");
  EXPECT_EQ(header->attrs, (udf_model::AttrMap{{"background", "-1"}}));
  ASSERT_EQ(header->children.size(), 1u);
  const Paragraph& hp = *header->children[0].paragraph();
  ASSERT_EQ(hp.inlines.size(), 1u);
  EXPECT_EQ(*hp.inlines[0].run(), run_at(0, 1));
  EXPECT_EQ(ed.document().elements[1].paragraph()->inlines[0].start(), 1u);
  EXPECT_EQ(ed.document().elements[2].paragraph()->inlines[0].start(), 5u);
  EXPECT_EQ(ed.region(), Region::Header);
  EXPECT_EQ(ed.head(), 0u);
  EXPECT_EQ(ed.anchor(), 0u);
  EXPECT_EQ(ed.pending_style(), udf_model::CharStyle{});
  EXPECT_EQ(ed.undo_history().size(), 1u);
  expect_consistent(ed, "header created");
  ed.undo_step();
  EXPECT_EQ(saved(ed), before);
  // Undo removes the header the caret was in, so the region has to return to the body with it.
  EXPECT_EQ(ed.region(), Region::Body);
}

TEST(RegionsTest, EnteringTheFooterTwiceCreatesItOnceAtTheEnd) {
  Editor ed(editor_test::paras_doc({"Bir"}));
  EXPECT_TRUE(ed.enter_region(Region::Footer, false, 0));
  EXPECT_EQ(ed.document().text, "Bir\n\n");
  EXPECT_EQ(ed.document().elements.back().other()->name, "footer");
  EXPECT_TRUE(ed.document().elements.back().other()->attrs.empty());
  EXPECT_EQ(ed.head(), 4u);
  expect_consistent(ed, "footer created");
  ed.exit_region(false, 0);
  // The footer already exists, so this call only moves the caret: the element count stays at 2 and
  // the history keeps its single step. The offset 99 lies past the text and must not make the call
  // fail.
  EXPECT_TRUE(ed.enter_region(Region::Footer, true, 99));
  EXPECT_EQ(ed.document().elements.size(), 2u);
  EXPECT_EQ(ed.undo_history().size(), 1u);
  EXPECT_EQ(ed.region(), Region::Footer);
}

// A footer of page numbers alone holds no character: it cannot be entered,
// and the caret stays where it was, in its own region.
TEST(RegionsTest, AFooterWithoutTextIsNotEnteredAndTheCaretKeepsItsRegion) {
  Document doc = editor_test::paras_doc({"Bir"});
  doc.elements.emplace_back(editor_test::page_number_footer());
  Editor ed(doc);
  // This creates a header, so the document holds three elements from here on. The count at the end
  // shows that the refused footer entries added no second footer.
  ASSERT_TRUE(ed.enter_region(Region::Header, false, 0));
  const auto caret = ed.head();
  // The order matters: the first pass relies on the caret still being in the header from the call
  // above, and the second leaves for the body itself.
  for (const Region from : {Region::Header, Region::Body}) {
    if (from == Region::Body) {
      ed.exit_region(true, 2);
    }
    EXPECT_FALSE(ed.enter_region(Region::Footer, false, 0));
    EXPECT_EQ(ed.region(), from);
    EXPECT_EQ(ed.head(), from == Region::Header ? caret : 2u);
    expect_consistent(ed, "footer without text");
  }
  EXPECT_EQ(ed.document().elements.size(), 3u);
}

TEST(RegionsTest, EnterPlacesTheCaretInsideTheBlock) {
  struct Case {
    Region target;
    bool has_offset;
    uint32_t offset;
    Region region;
    Offset caret;
  };
  // "Üst\n" [0,4) header, body [4,17), "Alt\n" [17,21) footer.
  const Case cases[] = {
      {Region::Header, false, 0, Region::Header, 0},
      {Region::Header, true, 2, Region::Header, 2},
      {Region::Header, true, 10, Region::Header, 3},
      {Region::Footer, false, 0, Region::Footer, 17},
      {Region::Footer, true, 0, Region::Footer, 17},
      {Region::Footer, true, 1000, Region::Footer, 20},
      {Region::Footer, true, 19, Region::Footer, 19},
  };
  for (const Case& c : cases) {
    Editor ed(hf_doc());
    // A pending style is planted so that the check below can show that entering a block with text
    // discards it.
    editor_testing::raw(ed).pending_style_ = udf_model::CharStyle{};
    editor_testing::raw(ed).pending_style_->bold = true;
    EXPECT_TRUE(ed.enter_region(c.target, c.has_offset, c.offset));
    EXPECT_EQ(ed.region(), c.region);
    EXPECT_EQ(ed.head(), c.caret) << int(c.target) << " " << c.offset;
    EXPECT_EQ(ed.anchor(), c.caret);
    EXPECT_FALSE(ed.pending_style().has_value());
    EXPECT_TRUE(ed.undo_history().empty()); // nothing created
    expect_consistent(ed, "entered");
  }
  // Region 0 switches to the body and leaves a body selection alone; one
  // left in the header is brought into the body.
  struct Region0 {
    Region from;
    Offset anchor, head, new_anchor, new_head;
  };
  // Each end of the selection is brought into the body [4,16] on its own: from the footer, anchor
  // 18 becomes 16 while head 6 stays. The offset 9 passed to the call has no effect for the body.
  const Region0 back[] = {
      {Region::Body, 5, 8, 5, 8},
      {Region::Header, 1, 2, 4, 4},
      {Region::Footer, 18, 6, 16, 6},
  };
  for (const Region0& c : back) {
    Editor ed(hf_doc());
    editor_testing::raw(ed).region_ = c.from;
    editor_testing::place(ed, c.anchor, c.head);
    EXPECT_TRUE(ed.enter_region(Region::Body, true, 9));
    EXPECT_EQ(ed.region(), Region::Body);
    EXPECT_EQ(ed.anchor(), c.new_anchor);
    EXPECT_EQ(ed.head(), c.new_head);
    expect_consistent(ed, "back to the body");
  }
}

TEST(RegionsTest, EnteringAnEmptyBlockGivesTheDefaultStyle) {
  Document doc = editor_test::paras_doc({"Gövde"});
  udf_model::OtherElement footer;
  footer.name = "footer";
  Paragraph p;
  udf_model::Run r = run_at(6, 1);
  r.style.bold = true;
  r.style.size = 20;
  r.attrs["x"] = "y";
  p.inlines.emplace_back(r);
  // The line feed must follow the six characters of "Gövde\n" to land at position 6, the one the
  // footer's run claims.
  doc.text += "\n";
  footer.children.emplace_back(std::move(p));
  doc.elements.emplace_back(std::move(footer));
  Editor ed(doc);
  EXPECT_TRUE(ed.enter_region(Region::Footer, false, 0));
  EXPECT_EQ(ed.head(), 6u);
  EXPECT_EQ(ed.pending_style(), udf_model::CharStyle{});
  const udf_model::Run& after =
      *ed.document().elements.back().other()->children[0].paragraph()->inlines[0].run();
  // Entering the empty block also resets the stored run: bold and size 20 are gone, but its
  // attributes stay, so data kept there is not lost.
  EXPECT_EQ(after.style, udf_model::CharStyle{});
  EXPECT_EQ(after.attrs.at("x"), "y");

  // A header without any inline has no caret position: the region stays body.
  Document bare = editor_test::paras_doc({"a"});
  udf_model::OtherElement header;
  header.name = "header";
  bare.elements.insert(bare.elements.begin(), udf_model::Element(std::move(header)));
  Editor ed2(bare);
  EXPECT_FALSE(ed2.enter_region(Region::Header, false, 0));
  EXPECT_EQ(ed2.region(), Region::Body);
}

TEST(RegionsTest, ExitClampsTheCaretIntoTheBody) {
  struct Case {
    bool has_offset;
    uint32_t offset;
    Offset caret;
  };
  // Body bounds of hf_doc: [4, 16] (16 is before the footer's first character).
  const Case cases[] = {
      {false, 0, 4}, {true, 0, 4}, {true, 2, 4}, {true, 8, 8}, {true, 18, 16}, {true, 1000, 16},
  };
  for (const Case& c : cases) {
    Editor ed(hf_doc());
    ASSERT_TRUE(ed.enter_region(Region::Footer, true, 18));
    editor_testing::raw(ed).pending_style_ = udf_model::CharStyle{};
    ed.exit_region(c.has_offset, c.offset);
    EXPECT_EQ(ed.region(), Region::Body);
    EXPECT_EQ(ed.head(), c.caret) << c.offset;
    EXPECT_EQ(ed.anchor(), c.caret) << c.offset;
    EXPECT_FALSE(ed.pending_style().has_value());
    expect_consistent(ed, "exited");
  }
  // Without header and footer the body reaches the text's end.
  Editor ed(editor_test::paras_doc({"ab"}));
  ed.exit_region(true, 99);
  // The text "ab\n" has 3 characters, and with no footer behind it the position after the last
  // line feed is allowed. With a footer that position would belong to the footer's text.
  EXPECT_EQ(ed.head(), 3u);
}

// An opened document's caret stands where typing goes into the body, never
// in the header's text while the region says body; read back from saved
// bytes, so that the header is the one a file holds.
TEST(RegionsTest, AnOpenedDocumentTypesIntoTheBody) {
  udf_model::CharStyle bold;
  bold.bold = true;
  struct Case {
    const char* name;
    std::function<void(editor_test::DocBuilder&)> build;
    Offset caret;
    std::string texts; // after typing "X"
  };
  // The expected caret is the first body position that can take text. "Başlık\n" is 7 characters,
  // so the caret is 7; "Üst\n" is 4 and the page break takes one more, so it is 5; with a table it
  // is 4, inside the first cell.
  const Case cases[] = {
      {"header",
       [&](auto& b) {
         b.kept(udf_model::kHeaderName, {});
         b.doc.elements.back().other()->children.emplace_back(b.make_para({{"Başlık\n", bold}}));
         b.para("Gövde\n");
       },
       7, "Başlık|XGövde|"},
      {"header and footer", [](auto& b) { b.header({"Üst\n"}).para("Gövde\n").footer({"Alt\n"}); },
       4, "Üst|XGövde|Alt|"},
      {"header, then a page break",
       [](auto& b) { b.header({"Üst\n"}).page_break().para("Gövde\n"); }, 5, "Üst|XGövde|"},
      {"header, then a table",
       [](auto& b) { b.header({"Üst\n"}).table({{{"a\n"}, {"b\n"}}}).para("c\n"); }, 4,
       "Üst|Xa|b|c|"},
      {"footer only", [](auto& b) { b.para("Gövde\n").footer({"Alt\n"}); }, 0, "XGövde|Alt|"},
      {"no header", [](auto& b) { b.para("Gövde\n"); }, 0, "XGövde|"},
  };
  for (const Case& c : cases) {
    editor_test::DocBuilder b;
    c.build(b);
    const auto bytes = udf_io::write::write_udf(b.doc);
    ASSERT_TRUE(bytes) << c.name;
    auto parsed = udf_io::parse_udf(*bytes);
    ASSERT_TRUE(parsed) << c.name;
    Editor ed(std::move(*parsed));
    EXPECT_EQ(ed.region(), Region::Body) << c.name;
    EXPECT_EQ(ed.head(), c.caret) << c.name;
    EXPECT_EQ(ed.anchor(), c.caret) << c.name;
    // The character before the caret can be the header's bold text, so a style taken from there
    // would make the first typed letter bold.
    EXPECT_FALSE(ed.effective_caret_style().bold) << c.name << ": the header's format";
    ed.insert("X");
    EXPECT_EQ(editor_test::para_texts(ed), c.texts) << c.name;
    expect_consistent(ed, c.name);
  }
}

// ---- page format and background ----

TEST(PageFormatTest, LandscapeMarginsAreStoredTurned) {
  struct Case {
    uint8_t orientation;
    double l, r, t, b, hdr, ftr;
    double sl, sr, st, sb, shdr, sftr;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // For orientation 0 the margins are stored turned: left takes the given top, right the bottom,
  // top the right and bottom the left, so 10, 20, 30, 40 become 30, 40, 20, 10. Other values, 7
  // included, store them as given. The header and footer offsets are never turned. Negative and
  // NaN lengths become 0, and in a turned page that 0 moves along: a left of -1 ends up as a
  // bottom of 0.
  const Case cases[] = {
      {0, 10, 20, 30, 40, 5, 6, 30, 40, 20, 10, 5, 6},
      {1, 10, 20, 30, 40, 5, 6, 10, 20, 30, 40, 5, 6},
      {7, 10, 20, 30, 40, 5, 6, 10, 20, 30, 40, 5, 6},
      {1, -1, nan, 30, -0.5, -3, nan, 0, 0, 30, 0, 0, 0},
      {0, -1, 20, nan, 40, 1, 2, 0, 40, 20, 0, 1, 2},
  };
  for (const Case& c : cases) {
    Editor ed(editor_test::paras_doc({"a"}));
    const auto before = saved(ed);
    ed.set_page_format(3, c.orientation, c.l, c.r, c.t, c.b, c.hdr, c.ftr);
    const udf_model::PageFormat& p = ed.document().page;
    EXPECT_EQ(p.media_size, 3);
    EXPECT_EQ(p.orientation, c.orientation);
    EXPECT_EQ(p.left_margin, c.sl);
    EXPECT_EQ(p.right_margin, c.sr);
    EXPECT_EQ(p.top_margin, c.st);
    EXPECT_EQ(p.bottom_margin, c.sb);
    EXPECT_EQ(p.header_offset, c.shdr);
    EXPECT_EQ(p.footer_offset, c.sftr);
    EXPECT_EQ(ed.undo_history().size(), 1u);
    ed.undo_step();
    EXPECT_EQ(saved(ed), before);
  }
}

TEST(PageFormatTest, BackgroundImageIsReplacedAndRemoved) {
  Editor ed(editor_test::paras_doc({"a"}));
  const auto before = saved(ed);
  const auto attrs = udf_model::build_bg_image_attrs("", "iVBORw0KGgo=", 1, 1, 1, 1);
  ASSERT_TRUE(attrs.has_value());
  ed.set_bg_image(attrs);
  EXPECT_EQ(ed.document().page.bg_image, attrs);
  const auto with = saved(ed);
  ed.set_bg_image(std::nullopt);
  EXPECT_FALSE(ed.document().page.bg_image.has_value());
  EXPECT_EQ(ed.undo_history().size(), 2u);
  // Setting and removing the image are separate steps, so the first undo must bring back the exact
  // image and the second the page without one.
  ed.undo_step();
  EXPECT_EQ(saved(ed), with);
  ed.undo_step();
  EXPECT_EQ(saved(ed), before);
}

} // namespace
} // namespace editor_core
