// Turkish case conversion: the five string functions on tables of cases, and
// the editor operation on styled selections (same-length and lengthening
// conversions).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/utf.h"
#include "editor-core/case_conv.h"
#include "editor-core/editor.h"
#include "editor-core/testing/checker.h"
#include "editor-core/testing/raw_state.h"
#include "editor-core/tests/text_doc.h"

namespace editor_core {
namespace {

struct CaseCase {
  CaseMode mode;
  std::string_view in;
  std::string_view out;
};

// The "i" pairs with "İ" and "ı" with "I", and some characters grow, as "ß" becomes "SS". Title
// mode starts a word only after white space, so "-ali" stays as it is and the part behind an
// apostrophe is lowercased. Sentence mode capitalises the first letter after a full stop, question
// mark, exclamation mark or line feed, skipping digits and signs before it.
TEST(TurkishCase, StringFunctions) {
  const CaseCase cases[] = {
      {CaseMode::Upper, "", ""},
      {CaseMode::Upper, "istanbul ılık", "İSTANBUL ILIK"},
      {CaseMode::Upper, "straße", "STRASSE"},
      {CaseMode::Upper, "ŉ ǰ ﬃ", "ʼN J̌ FFI"},
      {CaseMode::Upper, "çğöşü", "ÇĞÖŞÜ"},
      {CaseMode::Lower, "İZMİR IRMAK", "izmir ırmak"},
      {CaseMode::Lower, "ÇĞÖŞÜ ΣΑΣ", "çğöşü σασ"}, // no final-sigma rule
      {CaseMode::Lower, "ǅ", "ǆ"},
      {CaseMode::Title, "ahmet  YILMAZ", "Ahmet  Yılmaz"},
      {CaseMode::Title, "ali\tveli\u00A0deniz", "Ali\tVeli\u00A0Deniz"},
      {CaseMode::Title, "-ali (ali", "-ali (ali"},
      {CaseMode::Title, "ALİ'NİN ısı", "Ali'nin Isı"},
      {CaseMode::Title, "a\u2003b\u3000c", "A\u2003B\u3000C"},
      {CaseMode::Title, "a\u200Bb", "A\u200Bb"}, // zero-width space is no white space
      {CaseMode::Sentence, "NE? EVET. tamam!\nyeni", "Ne? Evet. Tamam!\nYeni"},
      {CaseMode::Sentence, "1. madde", "1. Madde"},
      {CaseMode::Sentence, "  ... ılık su", "  ... Ilık su"},
      {CaseMode::Sentence, "ortasında BİR cümle", "Ortasında bir cümle"},
      {CaseMode::Toggle, "İi Iı aB", "iİ ıI Ab"},
      {CaseMode::Toggle, "ß 1-?", "SS 1-?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convert_case(c.in, c.mode), c.out)
        << "mode " << int(c.mode) << " on «" << c.in << "»";
  }
}

// A code or name that is not known falls back to upper case instead of failing. Names are compared
// exactly, so "Lower" with a capital is unknown as well.
TEST(TurkishCase, ModeCodesAndNames) {
  EXPECT_EQ(case_mode_from_code(0), CaseMode::Upper);
  EXPECT_EQ(case_mode_from_code(3), CaseMode::Sentence);
  EXPECT_EQ(case_mode_from_code(4), CaseMode::Toggle);
  EXPECT_EQ(case_mode_from_code(5), CaseMode::Upper);
  EXPECT_EQ(case_mode_from_code(255), CaseMode::Upper);
  EXPECT_EQ(case_mode_from_name("lower"), CaseMode::Lower);
  EXPECT_EQ(case_mode_from_name("title"), CaseMode::Title);
  EXPECT_EQ(case_mode_from_name("toggle"), CaseMode::Toggle);
  EXPECT_EQ(case_mode_from_name("Lower"), CaseMode::Upper);
  EXPECT_EQ(case_mode_from_name(""), CaseMode::Upper);
}

// ---- the editor operation ----

using udf_model::CharStyle;
using udf_model::Document;
using udf_model::Run;

using Piece = editor_test::Seg;

CharStyle bold() {
  CharStyle s;
  s.bold = true;
  return s;
}
CharStyle italic() {
  CharStyle s;
  s.italic = true;
  s.family = "Arial";
  return s;
}

// Paragraphs of styled runs; the last run of each also covers its line feed.
Document make_doc(std::initializer_list<std::initializer_list<Piece>> paras) {
  // The builder adds each paragraph's line feed, so the pieces are given without one and selection
  // offsets must count it.
  editor_test::DocBuilder b({.add_line_feed = true});
  for (const auto& pieces : paras) {
    b.runs(pieces);
  }
  return b.doc;
}

// The text in stretches of equal style, in run order (adjacent runs of one
// style read as one stretch: how runs are cut is not what is checked).
std::vector<std::pair<std::string, CharStyle>> runs_of(const Editor& e) {
  std::vector<std::pair<std::string, CharStyle>> out;
  for (const auto& element : e.document().elements) {
    // Works only for documents made of paragraphs that hold nothing but text runs, since neither
    // kind is checked before use.
    for (const auto& item : element.paragraph()->inlines) {
      const Run* run = item.run();
      // Runs are measured in characters while the string holds UTF-8 bytes, so a plain substr
      // would cut Turkish letters apart.
      const std::string text(base::utf8_char_range(e.document().text, run->start, run->length));
      // The comparison carries on across paragraphs, so a stretch may contain line feeds: "
      // VE\nson\n" is one stretch when both sides are italic.
      if (!out.empty() && out.back().second == run->style) {
        out.back().first += text;
      } else {
        out.emplace_back(text, run->style);
      }
    }
  }
  return out;
}

// Uppercasing changes the byte length ("i" to "İ") but not the number of characters. Runs are
// counted in characters, so the elements must come out identical. The selection runs backwards
// from 16 to 0 and has to keep that direction.
TEST(ChangeCase, SameLengthKeepsRunsAndSelection) {
  Editor e(make_doc({{{"ali "}, {"veli", bold()}, {" ısparta", italic()}}, {{"son"}}}));
  const auto elements_before = e.document().elements;
  editor_testing::place(e, 16, 0);
  e.change_case(CaseMode::Upper);
  EXPECT_EQ(e.document().text, "ALİ VELİ ISPARTA\nson\n");
  EXPECT_EQ(e.document().elements, elements_before);
  EXPECT_EQ(e.anchor(), 16u);
  EXPECT_EQ(e.head(), 0u);
  EXPECT_EQ(e.undo_history().size(), 1u);
  EXPECT_TRUE(e.is_dirty());

  e.change_case(CaseMode::Title);
  EXPECT_EQ(e.document().text, "Ali Veli Isparta\nson\n");
  // Each conversion made its own undo step, so it takes two to get back to the first text.
  e.undo_step();
  e.undo_step();
  EXPECT_EQ(e.document().text, "ali veli ısparta\nson\n");
}

// Two ways to change nothing: a caret without a selection, and a selection of all 15 characters
// that are already upper case. Neither may mark the document dirty.
TEST(ChangeCase, NothingToDoLeavesNoUndoStep) {
  Editor e(make_doc({{{"ZATEN BÜYÜK 123"}}}));
  editor_testing::place_caret(e, 3);
  e.change_case(CaseMode::Upper);
  editor_testing::place(e, 0, 15);
  e.change_case(CaseMode::Upper);
  EXPECT_TRUE(e.undo_history().empty());
  EXPECT_FALSE(e.is_dirty());
  EXPECT_EQ(e.head(), 15u);
  EXPECT_EQ(editor_testing::check_document(e), std::nullopt);
}

// The text grows from 14 to 16 characters, 7 + 4 + 3 becoming 8 + 5 + 3, so the runs must be
// measured anew and the head moved to 16. The added letter belongs to the stretch its "ß" was in:
// "GROSS" is bold throughout.
TEST(ChangeCase, LengtheningKeepsEachStretchsStyle) {
  Editor e(make_doc({{{"straße "}, {"groß", bold()}, {" ve", italic()}}, {{"son", italic()}}}));
  editor_testing::place(e, 0, 14); // up to the end of " ve"
  e.change_case(CaseMode::Upper);
  EXPECT_EQ(e.document().text, "STRASSE GROSS VE\nson\n");
  const std::vector<std::pair<std::string, CharStyle>> expected = {
      {"STRASSE ", CharStyle{}}, {"GROSS", bold()}, {" VE\nson\n", italic()}};
  EXPECT_EQ(runs_of(e), expected);
  EXPECT_EQ(e.anchor(), 0u);
  EXPECT_EQ(e.head(), 16u); // covers the converted text
  EXPECT_EQ(editor_testing::check_document(e), std::nullopt);
  EXPECT_EQ(e.undo_history().size(), 1u);
  e.undo_step();
  EXPECT_EQ(e.document().text, "straße groß ve\nson\n");
}

// When the length changes, each run is converted separately, and Sentence mode takes its first
// letter as the start of a sentence. That is why "ADAM" becomes "Adam" in the middle of a word,
// where one pass over the line would give "SSenadam".
TEST(ChangeCase, LengtheningConvertsEachStretchOnItsOwn) {
  Editor e(make_doc({{{"ßen"}, {"ADAM", bold()}}, {{"ikinci"}}}));
  editor_testing::place(e, 0, 14); // both paragraphs, the line feed between them too
  e.change_case(CaseMode::Sentence);
  EXPECT_EQ(e.document().text, "SSenAdam\nİkinci\n");
  const std::vector<std::pair<std::string, CharStyle>> expected = {
      {"SSen", CharStyle{}}, {"Adam\n", bold()}, {"İkinci\n", CharStyle{}}};
  EXPECT_EQ(runs_of(e), expected);
  EXPECT_EQ(e.document().elements.size(), 2u);
  // The converted text is 4 + 4 + 1 + 6 = 15 characters long, counting the line feed between the
  // paragraphs, which the conversion must keep so that they do not merge.
  EXPECT_EQ(e.head(), 15u);
  EXPECT_EQ(editor_testing::check_document(e), std::nullopt);
}

// The fallback for an unknown code, followed through to the document: 9 acts as upper case.
TEST(ChangeCase, UnknownModeIsUpper) {
  Editor e(make_doc({{{"şimdi"}}}));
  editor_testing::place(e, 0, 5);
  e.change_case(case_mode_from_code(9));
  EXPECT_EQ(e.document().text, "ŞİMDİ\n");
}

} // namespace
} // namespace editor_core
