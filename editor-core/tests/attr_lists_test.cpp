// Attribute lists: the bullet and numbering toggles, list levels, number
// types, the autocorrection of typed list starts, and the conversion of lists
// to typed markers and back; plus the list tags of the HTML export.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/utf.h"
#include "editor-core/attr_lists.h"
#include "editor-core/editor.h"
#include "editor-core/testing/checker.h"
#include "editor-core/testing/raw_state.h"
#include "editor-core/tests/text_doc.h"

namespace editor_core {
namespace {

using udf_model::Document;
using udf_model::Paragraph;

// One paragraph of a test document. The text is given without its line feed, and an empty
// number_type or list_level means the attribute is not written at all, so a test can start from a
// paragraph that lacks it.
struct ParaSpec {
  std::string_view text;
  bool bulleted = false;
  bool numbered = false;
  std::string_view number_type = {};
  std::string_view list_level = {};
  float left = 0.0f;
  float hanging = 0.0f;
};

// Adds one paragraph per spec in order. The builder is told to add the line feeds, so the specs
// "a", "b", "c" give the text "a\nb\nc\n" with the paragraphs starting at offsets 0, 2 and 4; the
// offsets in the tests below are counted that way.
Document make_doc(std::initializer_list<ParaSpec> paras) {
  editor_test::DocBuilder b({.add_line_feed = true});
  for (const ParaSpec& p : paras) {
    udf_model::ParagraphStyle style;
    style.bulleted = p.bulleted;
    style.numbered = p.numbered;
    style.left_indent = p.left;
    style.hanging = p.hanging;
    b.para(std::string(p.text), style);
    // The builder's para takes no attributes here, so they are set on the paragraph just appended.
    // The reference is fetched in each pass because a later append may move the elements.
    udf_model::AttrMap& attrs = b.doc.elements.back().paragraph()->attrs;
    if (!p.number_type.empty()) {
      attrs.insert_or_assign(std::string(kNumberTypeKey), p.number_type);
    }
    if (!p.list_level.empty()) {
      attrs.insert_or_assign(std::string(kListLevelKey), p.list_level);
    }
  }
  return b.doc;
}

// The index must name a paragraph: at() throws past the end, and the element's kind is not checked
// before the dereference. The result refers into the live document, so fetch it again after an
// edit rather than keeping it.
const Paragraph& para(const Editor& e, std::size_t i) {
  return *e.document().elements.at(i).paragraph();
}

std::string attr(const Paragraph& p, std::string_view key) {
  const auto it = p.attrs.find(key);
  return it == p.attrs.end() ? "<none>" : it->second.str();
}

// A paragraph with no hanging indent gets the list's own 18 and a left indent of 36, replacing the
// 10 it had. Switching off recognises 36/18 and clears both to 0; the 10 is not restored. The text
// stays "madde" throughout, since the bullet is a paragraph flag and not a character.
TEST(AttrListToggle, BulletOnAndOff) {
  Editor e(make_doc({{.text = "madde", .left = 10.0f}}));
  e.toggle_bullet();
  EXPECT_TRUE(para(e, 0).style.bulleted);
  EXPECT_FLOAT_EQ(para(e, 0).style.hanging, 18.0f);
  EXPECT_FLOAT_EQ(para(e, 0).style.left_indent, 36.0f);
  e.toggle_bullet();
  EXPECT_FALSE(para(e, 0).style.bulleted);
  EXPECT_FLOAT_EQ(para(e, 0).style.hanging, 0.0f);
  EXPECT_FLOAT_EQ(para(e, 0).style.left_indent, 0.0f);
  EXPECT_EQ(e.undo_history().size(), 2u);
  EXPECT_EQ(e.document().text, "madde\n");
}

// The hanging indent decides whether the toggle sets indents: the first two paragraphs have one
// (18 and 5), so their left indents of 50 and 40 stay instead of becoming 36.
TEST(AttrListToggle, NumberedReplacesBulletAndKeepsIndents) {
  Editor e(make_doc({{.text = "a", .bulleted = true, .left = 50.0f, .hanging = 18.0f},
                     {.text = "b", .left = 40.0f, .hanging = 5.0f},
                     {.text = "c"}}));
  editor_testing::place(e, 0, 3); // into the second paragraph, not the third
  e.toggle_numbered();
  EXPECT_TRUE(para(e, 0).style.numbered);
  EXPECT_FALSE(para(e, 0).style.bulleted);
  EXPECT_FLOAT_EQ(para(e, 0).style.left_indent, 50.0f);
  EXPECT_TRUE(para(e, 1).style.numbered);
  EXPECT_FLOAT_EQ(para(e, 1).style.left_indent, 40.0f); // hanging was already set
  EXPECT_FLOAT_EQ(para(e, 1).style.hanging, 5.0f);
  EXPECT_FALSE(para(e, 2).style.numbered);
  // Switching a flag off keeps indents that are not the list's own.
  e.toggle_numbered();
  EXPECT_FALSE(para(e, 1).style.numbered);
  EXPECT_FLOAT_EQ(para(e, 1).style.left_indent, 40.0f);
}

// The caret of the new editor is at 0, the start of "x". The result tells whether the request was
// handled, not whether something changed, so a caller has to look at the undo history or the
// document to learn that.
TEST(AttrListLevel, ChangeAtParagraphStart) {
  Editor e(
      make_doc({{.text = "x", .bulleted = true, .left = 36.0f, .hanging = 18.0f}, {.text = "y"}}));
  // A missing level counts as 1, so one step up writes "2" and adds 36 to the left indent: 36 + 36
  // = 72.
  EXPECT_TRUE(e.change_list_level(1));
  EXPECT_EQ(attr(para(e, 0), kListLevelKey), "2");
  EXPECT_FLOAT_EQ(para(e, 0).style.left_indent, 72.0f);
  EXPECT_EQ(e.undo_history().size(), 1u);
  // The level stops at 1, and the indent follows the one step really taken rather than the five
  // asked for: 72 - 36 = 36.
  EXPECT_TRUE(e.change_list_level(-5));
  EXPECT_EQ(attr(para(e, 0), kListLevelKey), "1"); // written for level 1 too
  EXPECT_FLOAT_EQ(para(e, 0).style.left_indent, 36.0f);
  EXPECT_TRUE(e.change_list_level(-1)); // already at 1: handled, unchanged
  EXPECT_EQ(e.undo_history().size(), 2u);

  // Two conditions are tried apart. Offset 1 is in a list item but behind its "x"; offset 2 is at
  // a paragraph start, but "y" is no list item. Both give false and leave the request to the
  // caller.
  editor_testing::raw(e).head_ = editor_testing::raw(e).anchor_ = 1; // inside the text
  EXPECT_FALSE(e.change_list_level(1));
  editor_testing::raw(e).head_ = editor_testing::raw(e).anchor_ =
      2; // a paragraph that is no list item
  EXPECT_FALSE(e.change_list_level(1));
}

// At level 6 a further step up is handled without an undo step. The unreadable level "abc" counts
// as 1, so two steps up from the start of "y" (offset 2) give 1 + 2 = 3, and the hanging indent
// that was 0 becomes 18.
TEST(AttrListLevel, CapsAtSixAndReadsBadLevelsAsOne) {
  Editor e(make_doc({{.text = "x", .numbered = true, .list_level = "6"},
                     {.text = "y", .numbered = true, .list_level = "abc"}}));
  EXPECT_TRUE(e.change_list_level(1));
  EXPECT_TRUE(e.undo_history().empty());
  EXPECT_EQ(attr_list_level(para(e, 1)), 1);
  editor_testing::raw(e).head_ = editor_testing::raw(e).anchor_ = 2;
  EXPECT_TRUE(e.change_list_level(2));
  EXPECT_EQ(attr(para(e, 1), kListLevelKey), "3");
  EXPECT_FLOAT_EQ(para(e, 1).style.hanging, 18.0f);
}

TEST(AttrListNumberType, SetAndRead) {
  Editor e(make_doc({{.text = "x", .bulleted = true}, {.text = "y"}}));
  // An empty type stands for plain numbering: the paragraph becomes numbered and loses its bullet,
  // but no type attribute is written, and reading it back gives the empty string again.
  e.set_list_number_type("");
  EXPECT_TRUE(para(e, 0).style.numbered);
  EXPECT_FALSE(para(e, 0).style.bulleted);
  EXPECT_EQ(attr(para(e, 0), kNumberTypeKey), "<none>");
  EXPECT_EQ(e.current_number_type(), "");
  // From the start of "x" to the end of "y", so one call sets both paragraphs. That is still a
  // single undo step, which makes two with the call above.
  editor_testing::place(e, 0, 3);
  e.set_list_number_type("NUMBER_TYPE_ROMAN_BIG_DOT");
  EXPECT_EQ(attr(para(e, 1), kNumberTypeKey), "NUMBER_TYPE_ROMAN_BIG_DOT");
  EXPECT_TRUE(para(e, 1).style.numbered);
  editor_testing::place_caret(e, 2);
  EXPECT_EQ(e.current_number_type(), "NUMBER_TYPE_ROMAN_BIG_DOT");
  EXPECT_EQ(e.undo_history().size(), 2u);
}

// The text typed before the caret, whether it counts as a list start, and the list flags the
// paragraph must carry afterwards.
struct AutocorrectCase {
  std::string_view typed;
  bool done;
  bool bulleted;
  bool numbered;
};

// A list start is digits with a dot, or one of the three bullet signs, followed by one space and
// nothing else. The refused cases each break one part of that: a letter, no digit, no space, a
// parenthesis, text in front, two spaces, or a digit outside 0 to 9.
TEST(AttrListAutocorrect, TypedListStarts) {
  const AutocorrectCase cases[] = {
      {"1. ", true, false, true},    {"12. ", true, false, true},  {"* ", true, true, false},
      {"- ", true, true, false},     {"• ", true, true, false},    {"a. ", false, false, false},
      {". ", false, false, false},   {"1.", false, false, false},  {"1) ", false, false, false},
      {"x1. ", false, false, false}, {"-  ", false, false, false}, {"١. ", false, false, false},
  };
  for (const auto& c : cases) {
    Editor e(make_doc({{.text = "önceki"}, {.text = c.typed}}));
    // Six characters of "önceki" and its line feed. Offsets count characters, not bytes, so the
    // two-byte "ö" counts once.
    const Offset start = 7;
    // The caret goes right behind the typed text: for "12. " that is 7 + 4 = 11, and for "• " it
    // is 7 + 2 = 9 although the sign takes three bytes.
    editor_testing::raw(e).anchor_ = editor_testing::raw(e).head_ =
        start + base::utf8_char_count(c.typed);
    // The question has to come before the conversion, which removes the marker it looks for.
    EXPECT_EQ(e.autocorrect_list_applies(), c.done) << c.typed; // asks, changes nothing
    EXPECT_EQ(e.doc_version(), 0u) << c.typed;
    EXPECT_EQ(e.autocorrect_list_at_caret(), c.done) << c.typed;
    const Paragraph& p = para(e, 1);
    EXPECT_EQ(p.style.bulleted, c.bulleted) << c.typed;
    EXPECT_EQ(p.style.numbered, c.numbered) << c.typed;
    if (c.done) {
      // The marker is deleted as the flag is set, which leaves an empty list item with the caret
      // at its start, 7.
      EXPECT_EQ(e.document().text, "önceki\n\n") << c.typed;
      EXPECT_FLOAT_EQ(p.style.hanging, 18.0f);
      EXPECT_FLOAT_EQ(p.style.left_indent, 36.0f);
      EXPECT_EQ(e.head(), start);
      EXPECT_EQ(editor_testing::check_document(e), std::nullopt) << c.typed;
      EXPECT_EQ(e.undo_history().size(), 1u);
      // Removing the marker and setting the flags is one step, so a single undo gives back exactly
      // what was typed.
      e.undo_step();
      EXPECT_EQ(e.document().text, "önceki\n" + std::string(c.typed) + "\n");
    } else {
      EXPECT_TRUE(e.undo_history().empty()) << c.typed;
    }
  }
}

// The same "1. " that starts a list in a plain paragraph stays as text here, because the paragraph
// is already a list item.
TEST(AttrListAutocorrect, NothingInAListParagraph) {
  Editor e(make_doc({{.text = "1. ", .bulleted = true}}));
  editor_testing::place_caret(e, 3);
  EXPECT_FALSE(e.autocorrect_list_at_caret());
  EXPECT_EQ(e.document().text, "1. \n");
}

// The typed form carries no list flags or attributes: the number becomes text, followed by a tab
// with its stop at the hanging indent, 18. The left indent becomes 18 per level, here 2 × 18 = 36.
// Converting back restores type and level and drops the tab stop, but the left indent stays at 36
// instead of the original 72.
TEST(ListConversion, RomanLevelTwoRoundTrip) {
  Editor e(make_doc({{.text = "birinci",
                      .numbered = true,
                      .number_type = "NUMBER_TYPE_ROMAN_BIG_DOT",
                      .list_level = "2",
                      .left = 72.0f,
                      .hanging = 18.0f}}));
  EXPECT_EQ(e.convert_all_lists(true), 1u);
  EXPECT_EQ(e.document().text, "I.\tbirinci\n");
  const Paragraph& typed = para(e, 0);
  EXPECT_FALSE(typed.style.numbered);
  EXPECT_FLOAT_EQ(typed.style.left_indent, 36.0f);
  EXPECT_FLOAT_EQ(typed.style.hanging, 18.0f);
  EXPECT_EQ(attr(typed, kNumberTypeKey), "<none>");
  EXPECT_EQ(attr(typed, kListLevelKey), "<none>");
  ASSERT_EQ(typed.style.tabs.size(), 1u);
  EXPECT_FLOAT_EQ(typed.style.tabs[0].position, 18.0f);

  EXPECT_EQ(e.convert_all_lists(false), 1u);
  EXPECT_EQ(e.document().text, "birinci\n");
  const Paragraph& back = para(e, 0);
  EXPECT_TRUE(back.style.numbered);
  EXPECT_FALSE(back.style.bulleted);
  EXPECT_EQ(attr(back, kNumberTypeKey), "NUMBER_TYPE_ROMAN_BIG_DOT");
  EXPECT_EQ(attr(back, kListLevelKey), "2");
  EXPECT_TRUE(back.style.tabs.empty());
  EXPECT_FLOAT_EQ(back.style.left_indent, 36.0f);
  EXPECT_EQ(e.undo_history().size(), 2u);
  // Each conversion is its own undo step, so one undo takes back only the second and shows the
  // typed marker again.
  e.undo_step();
  EXPECT_EQ(e.document().text, "I.\tbirinci\n");
}

// The number runs on from "b" to "c" although their types differ. The plain "ara" and the bullet
// end that list, so "y" starts again at 1; with both flags set, "y" is treated as numbered.
TEST(ListConversion, ListsAreNumberedAndConvertBack) {
  Editor e(
      make_doc({{.text = "a", .numbered = true},
                {.text = "b", .numbered = true},
                {.text = "c", .numbered = true, .number_type = "NUMBER_TYPE_NUMBER_PARANTHESE"},
                {.text = "ara"},
                {.text = "x", .bulleted = true},
                {.text = "y", .bulleted = true, .numbered = true}}));
  // The count covers converted paragraphs only: five of the six, as "ara" is no list item.
  EXPECT_EQ(e.convert_all_lists(true), 5u);
  EXPECT_EQ(e.document().text, "1.\ta\n2.\tb\n3.\tc\nara\n•\tx\n1.\ty\n");
  EXPECT_EQ(e.undo_history().size(), 1u);
  EXPECT_EQ(editor_testing::check_document(e), std::nullopt);

  EXPECT_EQ(e.convert_all_lists(false), 5u);
  EXPECT_EQ(e.document().text, "a\nb\nc\nara\nx\ny\n");
  EXPECT_EQ(editor_testing::check_document(e), std::nullopt);
  for (std::size_t i : {0u, 1u, 2u, 5u}) {
    EXPECT_TRUE(para(e, i).style.numbered) << i;
    // "c" also comes back without a type: its parenthesis type was written as "3.", which reads as
    // plain numbering. This type does not survive the round trip.
    EXPECT_EQ(attr(para(e, i), kNumberTypeKey), "<none>") << i;
  }
  EXPECT_TRUE(para(e, 4).style.bulleted);
  EXPECT_FALSE(para(e, 3).style.numbered || para(e, 3).style.bulleted);
  EXPECT_EQ(e.undo_history().size(), 2u);

  // Nothing to convert: no undo step.
  EXPECT_EQ(e.convert_all_lists(false), 0u);
  EXPECT_EQ(e.undo_history().size(), 2u);
}

// A deeper level writes one number per level, so level 2 under "1." gives "1.1.". The level 9 is
// cut to 4, unlike the limit of 6 in change_list_level, and the left indent is 4 × 18 = 72.
// Converting back yields level 4; the 9 is lost.
TEST(ListConversion, LevelsBecomeMultiLevelMarkers) {
  Editor e(make_doc({{.text = "a", .numbered = true},
                     {.text = "b", .numbered = true, .list_level = "2"},
                     {.text = "c", .numbered = true, .list_level = "9"}}));
  EXPECT_EQ(e.convert_all_lists(true), 3u);
  EXPECT_EQ(e.document().text, "1.\ta\n1.1.\tb\n1.1.1.1.\tc\n");
  EXPECT_FLOAT_EQ(para(e, 2).style.left_indent, 72.0f); // level capped at 4
  EXPECT_EQ(e.convert_all_lists(false), 3u);
  EXPECT_EQ(attr(para(e, 1), kNumberTypeKey), "NUMBER_TYPE_NUMBER_DOT_3");
  EXPECT_EQ(attr(para(e, 1), kListLevelKey), "2");
  EXPECT_EQ(attr(para(e, 2), kListLevelKey), "4");
}

TEST(ListConversion, ScopesAndCaret) {
  Editor e(make_doc({{.text = "a", .numbered = true},
                     {.text = "b", .numbered = true},
                     {.text = "c", .numbered = true}}));
  editor_testing::place_caret(e, 3); // at the end of "b"'s text
  // Only "b" lies in the range 2 to 3. It gets "1." although it is the second item of its list,
  // because paragraphs outside the scope are not counted.
  EXPECT_EQ(e.convert_lists_scoped(true, char_range_scope(2, 3)), 1u);
  EXPECT_EQ(e.document().text, "a\n1.\tb\nc\n");
  // The caret was at the end of "b", and the marker put in front of it is three characters long,
  // so 3 + 3 = 6.
  EXPECT_EQ(e.head(), 6u); // same distance from the paragraph's end
  EXPECT_EQ(e.anchor(), 6u);
  // The scope names paragraphs by their start offsets in the current text. The one at 0 has no
  // typed marker, so only the one at 2 is converted.
  EXPECT_EQ(e.convert_lists_scoped(false, paragraph_starts_scope({0, 2})), 1u);
  EXPECT_EQ(e.document().text, "a\nb\nc\n");
  // With "b" numbered again but outside the scope, "c" does not follow on from "a": both get "1.".
  EXPECT_EQ(e.convert_lists_scoped(true, paragraph_starts_scope({0, 4})), 2u);
  EXPECT_EQ(e.document().text, "1.\ta\nb\n1.\tc\n");
}

// Markers that were typed by hand are read too. Marker and tab leave the text, letters with a
// parenthesis give a number type, and the hollow bullet at a left indent of 36 gives a bullet of
// level 2.
TEST(ListConversion, TypedMarkersOfOtherKinds) {
  Editor e(make_doc({{.text = "a)\tx", .left = 18.0f},
                     {.text = "b)\ty", .left = 18.0f},
                     {.text = "◦\tz", .left = 36.0f}}));
  EXPECT_EQ(e.convert_all_lists(false), 3u);
  EXPECT_EQ(e.document().text, "x\ny\nz\n");
  EXPECT_EQ(attr(para(e, 0), kNumberTypeKey), "NUMBER_TYPE_CHAR_SMALL_PARANTHESE");
  EXPECT_EQ(attr(para(e, 1), kNumberTypeKey), "NUMBER_TYPE_CHAR_SMALL_PARANTHESE");
  EXPECT_TRUE(para(e, 2).style.bulleted);
  EXPECT_EQ(attr(para(e, 2), kListLevelKey), "2");
  EXPECT_FLOAT_EQ(para(e, 2).style.first_line_indent, 0.0f);
}

// The open argument carries the state between calls: it holds the tag now open, and each call
// writes only what leads to the wanted one. Repeating "ul" adds nothing, changing to "ol" closes
// "ul" first, and asking for none closes the last tag and empties the state.
TEST(SyncList, OpensAndClosesListTags) {
  std::string out;
  std::optional<std::string> open;
  sync_list(out, open, std::nullopt);
  EXPECT_EQ(out, "");
  sync_list(out, open, std::string("ul"));
  sync_list(out, open, std::string("ul"));
  EXPECT_EQ(out, "<ul style=\"margin:0;padding-left:18pt\">");
  sync_list(out, open, std::string("ol"));
  sync_list(out, open, std::nullopt);
  EXPECT_EQ(out, "<ul style=\"margin:0;padding-left:18pt\"></ul>"
                 "<ol style=\"margin:0;padding-left:18pt\"></ol>");
  EXPECT_FALSE(open.has_value());
}

} // namespace
} // namespace editor_core
