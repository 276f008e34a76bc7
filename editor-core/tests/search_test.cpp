// Search, replace and hyperlinks: Turkish-aware match folding on a table of
// cases, stepping through matches within the region being edited, replace
// as one undo step, hyperlinks set and removed, and links made as typed.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/utf.h"
#include "editor-core/editor.h"
#include "editor-core/search.h"
#include "editor-core/testing/checker.h"
#include "editor-core/testing/raw_state.h"
#include "editor-core/tests/text_doc.h"

namespace editor_core {
namespace {

using udf_model::CharStyle;
using udf_model::Document;

std::vector<std::string> texts(std::initializer_list<std::string_view> views) {
  return {views.begin(), views.end()};
}

// Header, body paragraphs and footer, in text order, each paragraph one run
// over its text and line feed; an empty list leaves the header or footer out.
Document make_doc(std::initializer_list<std::string_view> header,
                  std::initializer_list<std::string_view> body,
                  std::initializer_list<std::string_view> footer = {}) {
  editor_test::DocBuilder b({.add_line_feed = true});
  if (header.size() > 0) {
    b.header(texts(header));
  }
  for (std::string_view p : body) {
    b.para(std::string(p));
  }
  if (footer.size() > 0) {
    b.footer(texts(footer));
  }
  return b.doc;
}

Offset char_index(const Editor& e, std::string_view needle, std::size_t nth = 0) {
  std::size_t pos = e.document().text.find(needle);
  while (nth-- > 0) {
    pos = e.document().text.find(needle, pos + 1);
  }
  return base::utf8_char_index(e.document().text, pos);
}

struct FoldCase {
  std::string_view text;
  std::string_view query;
  bool match_case;
  std::vector<Range> matches;
};

TEST(SearchMatches, TurkishFoldingTable) {
  const FoldCase cases[] = {
      {"aaaa", "aa", false, {{0, 2}, {2, 4}}},
      {"İSTANBUL", "istanbul", false, {{0, 8}}},
      {"ISTANBUL", "istanbul", false, {}},
      {"ISTANBUL", "ıstanbul", false, {{0, 8}}},
      {"ılık IRMAK", "i", false, {}},
      {"Işık ışık", "işık", false, {}},
      {"Işık ışık", "IŞIK", false, {{0, 4}, {5, 9}}},
      {"çağ ÇAĞ", "ağ", false, {{1, 3}, {5, 7}}}, // character offsets, not bytes
      {"Ali ali", "ali", true, {{4, 7}}},
      {"Ali ali", "ALİ", true, {}},
      {"ΣΑΣ σας", "σα", false, {{0, 2}, {4, 6}}},
      {"ΣΑΣ σας", "σας", false, {{4, 7}}},            // no final-sigma folding
      {"STRASSE straße", "straße", false, {{8, 14}}}, // one-to-one folding only
      {"abc", "", false, {}},
      {"", "a", false, {}},
      {"ab\ncd", "b\nc", false, {{1, 4}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_matches(c.text, c.query, c.match_case), c.matches)
        << "«" << c.text << "» / «" << c.query << "»";
  }
}

TEST(SearchMatches, SearchStoresStateAndClearEmptiesIt) {
  Editor e(make_doc({}, {"bir iki bir"}));
  EXPECT_EQ(e.search("BİR", false), 2u);
  EXPECT_EQ(e.search_query(), "BİR");
  EXPECT_FALSE(e.search_current().has_value());
  e.clear_search();
  EXPECT_TRUE(e.search_query().empty());
  EXPECT_TRUE(e.search_matches().empty());
  EXPECT_FALSE(e.search_match_case());
}

TEST(FindNextPrev, WrapsAroundTheBody) {
  Editor e(make_doc({}, {"ara bir ara", "son ara"}));
  ASSERT_EQ(e.search("ara", false), 3u);
  EXPECT_EQ(e.find_next(), Range(0, 3));
  EXPECT_EQ(e.find_next(), Range(8, 11));
  EXPECT_EQ(e.find_next(), Range(16, 19));
  EXPECT_EQ(e.find_next(), Range(0, 3));   // wrapped
  EXPECT_EQ(e.find_prev(), Range(16, 19)); // wrapped back
  EXPECT_EQ(e.find_prev(), Range(8, 11));
  EXPECT_EQ(e.anchor(), 8u);
  EXPECT_EQ(e.head(), 11u);
  ASSERT_TRUE(e.search_current().has_value());
  EXPECT_EQ(*e.search_current(), 1u);
}

TEST(FindNextPrev, RefreshFollowsEditsAndNoMatchesGiveNothing) {
  Editor e(make_doc({}, {"yok"}));
  EXPECT_EQ(e.search("var", false), 0u);
  EXPECT_EQ(e.find_next(), std::nullopt);
  EXPECT_EQ(e.find_prev(), std::nullopt);
}

// With a header and a footer holding matches, stepping from the body never
// settles on them: forward from the last body match wraps to the first body
// match instead of stopping at the footer's, and backward from the first
// wraps to the last instead of stopping at the header's.
TEST(FindNextPrev, StaysInTheRegionBeingEdited) {
  Editor e(make_doc({"ara başlık"}, {"gövde ara", "ara"}, {"ara sayfa"}));
  ASSERT_EQ(e.search("ara", false), 4u);
  const Offset body1 = char_index(e, "ara", 1);
  const Offset body2 = char_index(e, "ara", 2);
  std::vector<Range> forward;
  for (int i = 0; i < 5; ++i) {
    forward.push_back(*e.find_next());
  }
  const std::vector<Range> expected_forward = {{body1, body1 + 3},
                                               {body2, body2 + 3},
                                               {body1, body1 + 3},
                                               {body2, body2 + 3},
                                               {body1, body1 + 3}};
  EXPECT_EQ(forward, expected_forward);
  std::vector<Range> backward;
  for (int i = 0; i < 3; ++i) {
    backward.push_back(*e.find_prev());
  }
  const std::vector<Range> expected_backward = {
      {body2, body2 + 3}, {body1, body1 + 3}, {body2, body2 + 3}};
  EXPECT_EQ(backward, expected_backward);

  editor_testing::raw(e).region_ = Region::Footer;
  const Offset foot = char_index(e, "ara", 3);
  EXPECT_EQ(e.find_next(), Range(foot, foot + 3));
  EXPECT_EQ(e.find_next(), Range(foot, foot + 3));
  editor_testing::raw(e).region_ = Region::Header;
  EXPECT_EQ(e.find_prev(), Range(0, 3));
  EXPECT_EQ(e.find_prev(), Range(0, 3));
}

// A query ending in the body's final line feed matches a range the body's
// caret bounds cut short; the search must still move on to the next match.
TEST(FindNextPrev, MovesOnFromAMatchClampedAtTheRegionEnd) {
  Editor e(make_doc({"üst"}, {"x", "son x"}, {"alt"}));
  ASSERT_EQ(e.search("x\n", false), 2u);
  const Range first = *e.find_next();
  const Range second = *e.find_next();
  const Range third = *e.find_next();
  EXPECT_NE(first, second);
  EXPECT_EQ(first, third);
}

TEST(Replace, CurrentReplacesOnlyASelectedMatch) {
  Editor e(make_doc({}, {"kedi ve kedi"}));
  e.search("kedi", false);
  editor_testing::place(e, 0, 2); // not a match
  EXPECT_FALSE(e.replace_current("köpek"));
  EXPECT_EQ(e.document().text, "kedi ve kedi\n");
  EXPECT_TRUE(e.undo_history().empty());
  EXPECT_EQ(e.selection_bounds(), Range(8, 12)); // moved on to the next match

  EXPECT_TRUE(e.replace_current("köpek"));
  EXPECT_EQ(e.document().text, "kedi ve köpek\n");
  EXPECT_EQ(e.undo_history().size(), 1u);
  EXPECT_TRUE(e.is_dirty());
  EXPECT_FALSE(e.typing());
  EXPECT_EQ(e.selection_bounds(), Range(0, 4)); // wrapped to the remaining match
}

TEST(Replace, AllIsOneUndoStepAndDoesNotLoop) {
  Editor e(make_doc({}, {"ab ab", "xab"}));
  e.search("AB", false);
  EXPECT_EQ(e.replace_all("abab"), 3u);
  EXPECT_EQ(e.document().text, "abab abab\nxabab\n");
  EXPECT_EQ(e.undo_history().size(), 1u);
  EXPECT_EQ(e.search_matches().size(), 6u);
  EXPECT_FALSE(e.search_current().has_value());
  e.undo_step();
  EXPECT_EQ(e.document().text, "ab ab\nxab\n");

  Editor none(make_doc({}, {"boş"}));
  none.search("yok", false);
  EXPECT_EQ(none.replace_all("x"), 0u);
  EXPECT_TRUE(none.undo_history().empty());
  EXPECT_FALSE(none.is_dirty());
}

TEST(Replace, ReplacementWithLineFeedSplitsTheParagraph) {
  Editor e(make_doc({}, {"bir|iki"}));
  e.search("|", false);
  EXPECT_EQ(e.replace_all("\n"), 1u);
  EXPECT_EQ(e.document().text, "bir\niki\n");
  EXPECT_EQ(e.document().elements.size(), 2u);
}

// Matches in the header and footer are replaced too; a line feed in the
// replacement splits the header's paragraph, not a body paragraph.
TEST(Replace, AllReachesOtherRegionsAndKeepsThemApart) {
  Editor e(make_doc({"üst|başlık"}, {"gövde|metin"}, {"alt|bilgi"}));
  editor_testing::place_caret(e, char_index(e, "gövde"));
  e.search("|", false);
  EXPECT_EQ(e.replace_all("\n"), 3u);
  EXPECT_EQ(e.document().text, "üst\nbaşlık\ngövde\nmetin\nalt\nbilgi\n");
  EXPECT_EQ(e.region(), Region::Body);
  ASSERT_EQ(e.document().elements.size(), 4u);
  EXPECT_EQ(e.document().elements[0].other()->children.size(), 2u);
  EXPECT_EQ(e.document().elements[3].other()->children.size(), 2u);
  EXPECT_EQ(editor_testing::check_document(e), std::nullopt);
}

// The line feed of a page break belongs to no run; replacing it would leave
// the page break without its character, so such a match is passed over.
TEST(Replace, LeavesPageBreakLineFeeds) {
  Editor e;
  e.insert("bir");
  e.insert_page_break();
  e.insert("iki");
  ASSERT_EQ(e.document().text, "bir\n\niki\n");
  e.search("\n", false);
  EXPECT_EQ(e.replace_all(" "), 2u);
  EXPECT_EQ(e.document().text, "bir \niki \n");
  EXPECT_EQ(editor_testing::check_document(e), std::nullopt);
}

// A paragraph holding only its line feed, right before a page break: replacing
// that line feed removes the paragraph, and the replacement must not be hung
// past the terminator of the empty paragraph before it (which would leave
// that line feed owned by nobody); it goes after the break.
TEST(Replace, AllOverALoneLineFeedBeforeAPageBreak) {
  editor_test::DocBuilder b({.add_line_feed = true});
  b.empty().para("").page_break().para("").para("yap");
  Editor e = b.editor();
  ASSERT_EQ(editor_testing::check_document(e), std::nullopt);
  e.search("\n", false);
  EXPECT_EQ(e.replace_all("X"), 3u);
  EXPECT_EQ(e.document().text, "\n\nXXyapX\n");
  ASSERT_EQ(e.document().elements.size(), 3u);
  EXPECT_NE(e.document().elements[1].other(), nullptr);
  EXPECT_EQ(editor_testing::check_document(e), std::nullopt);
  e.undo_step();
  EXPECT_EQ(e.document().text, "\n\n\n\nyap\n");
  EXPECT_EQ(editor_testing::check_document(e), std::nullopt);
}

TEST(Hyperlinks, ApplyTrimsSplitsAndRemoves) {
  Editor e(make_doc({}, {"bkz. adalet sitesi"}));
  editor_testing::place(e, 5, 11);
  e.apply_hyperlink("  https://www.adalet.gov.tr\t");
  EXPECT_EQ(e.url_at(5), "https://www.adalet.gov.tr");
  EXPECT_EQ(e.url_at(10), "https://www.adalet.gov.tr");
  EXPECT_EQ(e.url_at(4), "");
  EXPECT_EQ(e.url_at(11), "");
  const auto& inlines = e.document().elements[0].paragraph()->inlines;
  ASSERT_EQ(inlines.size(), 3u);
  EXPECT_EQ(inlines[1].start(), 5u);
  EXPECT_EQ(inlines[1].length(), 6u);
  EXPECT_EQ(inlines[0].run()->style, CharStyle{}); // linking changes no style
  EXPECT_EQ(e.undo_history().size(), 1u);

  editor_testing::place(e, 0, 18);
  e.apply_hyperlink("   ");
  for (Offset i = 0; i < 18; ++i) {
    EXPECT_EQ(e.url_at(i), "") << i;
  }
  EXPECT_EQ(e.undo_history().size(), 2u);

  editor_testing::place_caret(e, 3);
  e.apply_hyperlink("https://x.tr");
  EXPECT_EQ(e.undo_history().size(), 2u); // collapsed: nothing
}

struct AutolinkCase {
  std::string_view typed; // the text before the caret, ending in the typed space or line feed
  bool linked;
  std::string_view target;
};

TEST(Hyperlinks, AutolinkAsTyped) {
  const AutolinkCase cases[] = {
      {"bkz www.adalet.gov.tr ", true, "http://www.adalet.gov.tr"},
      {"https://uyap.gov.tr/a?b=1, ", true, "https://uyap.gov.tr/a?b=1,"},
      {"http://x\n", true, "http://x"},
      {"Www.adalet.gov.tr ", false, ""},
      {"HTTP://x ", false, ""},
      {"http:/x ", false, ""},
      {"ftp://x ", false, ""},
      {"(www.x.tr) ", false, ""},
      {"www.x.tr", false, ""}, // not ended by a space
      {" ", false, ""},
  };
  // Alone, and after a paragraph whose letters take more bytes than
  // characters, so the word is found where it stands in a later paragraph.
  for (const bool after_other : {false, true}) {
    for (const auto& c : cases) {
      constexpr std::string_view kBefore = "Ağaç ölçüsü şöyle";
      Editor e(after_other ? make_doc({}, {kBefore, c.typed}) : make_doc({}, {c.typed}));
      const Offset caret = base::utf8_char_count(c.typed) +
                           (after_other ? base::utf8_char_count(kBefore) + 1 : 0);
      editor_testing::place_caret(e, caret);
      const uint64_t version = e.doc_version();
      EXPECT_EQ(e.autolink_applies(), c.linked) << c.typed; // asks, changes nothing
      EXPECT_EQ(e.doc_version(), version) << c.typed;
      EXPECT_EQ(e.autolink_at_caret(), c.linked) << c.typed;
      EXPECT_EQ(e.undo_history().size(), c.linked ? 1u : 0u) << c.typed;
      const Offset word_end = caret - 1;
      if (c.linked) {
        EXPECT_EQ(e.url_at(word_end - 1), c.target) << c.typed;
        EXPECT_EQ(e.url_at(word_end), "") << c.typed; // the typed space stays plain
      }
    }
  }
}

TEST(Hyperlinks, AutolinkAfterTypingAWord) {
  Editor e(make_doc({}, {"adres: "}));
  editor_testing::place_caret(e, 7);
  for (char c : std::string_view("www.yargitay.gov.tr ")) {
    e.insert(std::string(1, c));
  }
  EXPECT_TRUE(e.autolink_at_caret());
  EXPECT_EQ(e.url_at(7), "http://www.yargitay.gov.tr");
  EXPECT_EQ(e.url_at(6), "");
  EXPECT_EQ(e.url_at(25), "http://www.yargitay.gov.tr");
  EXPECT_EQ(e.url_at(26), ""); // the space that ended the word
  EXPECT_FALSE(e.typing());
}

} // namespace
} // namespace editor_core
