// The native editing commands in the process, where a script cannot reach:
// a poisoned document table, a clipboard that refuses, a caret index
// without lines, the answer's JSON for numbers that are not finite, the
// render mode's way back to the first layout, and the page route after
// edits (only the changed page moves, and its patched image equals a fresh
// one). The commands' edge cases over the IPC are the scripts in
// native_scripts/.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "app/commands/native_editing.h"
#include "app/ipc/ipc_json.h"
#include "app/services/scheme_source.h"
#include "snapshot/render.h"

namespace {

using norvak_app::AppState;
using norvak_app::DocState;
using snapshot::fontset::FontSet;

// SetUpTestSuite loads the fonts once for the whole suite, while `state_` is built anew for each
// test. So a table poisoned in one test does not reach the next, and document ids start over at 1.
class NativeCommands : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    auto fonts = FontSet::system();
    ASSERT_TRUE(fonts) << fonts.error().message;
    fonts_ = new FontSet(std::move(*fonts));
  }
  static void TearDownTestSuite() { delete fonts_; }
  static FontSet* fonts_;

  // Binds to the shared FontSet by dereferencing `fonts_`, so the suite's setup has to have run
  // before a fixture is constructed.
  AppState state_{*fonts_};

  // Gives 0 when the document could not be made. The failure is recorded without ending the test,
  // so the caller goes on with that 0.
  uint64_t new_doc() {
    auto info = norvak_app::doc_new(state_);
    EXPECT_TRUE(info) << info.error();
    return info ? info->id : 0;
  }
  // Goes through OrderedJson, not the sorted Json, so the keys come out in a fixed order and
  // AnswerJson can compare the whole text.
  std::string json_of(const DocState& s) {
    return *norvak_app::ipc::write_json(norvak_app::ipc::OrderedJson(s));
  }
};
FontSet* NativeCommands::fonts_ = nullptr;

// A clipboard held by another program, or one that takes a text and gives
// back what it holds.
class TestClipboard : public norvak_app::Clipboard {
public:
  // While set, write_text fails and leaves `text` as it was, so a test can still see what the last
  // accepted copy wrote.
  bool refuse = false;
  std::optional<std::string> text;
  std::optional<std::string> read_text() override { return text; }
  std::optional<std::string> read_html() override { return std::nullopt; }
  std::optional<std::vector<uint8_t>> read_png() override { return std::nullopt; }
  std::expected<void, std::string> write_text(std::string_view t) override {
    if (refuse) {
      return std::unexpected(std::string(
          "The native clipboard is not accessible due to being held by another party."));
    }
    text = std::string(t);
    return {};
  }
  std::expected<void, std::string> write_rich(std::string_view, std::string_view,
                                              std::string_view) override {
    // Rich writes fail whatever `refuse` says. A copy that succeeds with this clipboard has
    // therefore gone through write_text, which is the only writer of `text`.
    return std::unexpected(std::string("yok"));
  }
};

TEST_F(NativeCommands, PoisonedTableRefusesEveryCommandAndLosesTheId) {
  const uint64_t id = new_doc();
  // The count at the end of the test starts from this id.
  ASSERT_EQ(id, 1u);
  // A command that fails while it holds the table.
  EXPECT_THROW(
      {
        auto table = state_.docs.lock();
        ASSERT_TRUE(table);
        throw std::runtime_error("komut yarıda kaldı");
      },
      std::runtime_error);
  // The exception unwinds through the block that holds the lock, and that alone marks the table as
  // poisoned. From here on the table stays so for the rest of the test.
  ASSERT_TRUE(state_.docs.poisoned());

  const std::string lock_error(norvak_app::kLockError);
  EXPECT_EQ(norvak_app::doc_state(state_, id).error(), lock_error);
  EXPECT_EQ(norvak_app::doc_insert(state_, id, "x").error(), lock_error);
  EXPECT_EQ(norvak_app::doc_move(state_, id, "left", false).error(), lock_error);
  EXPECT_EQ(norvak_app::doc_copy_format(state_, id).error(), lock_error);
  EXPECT_EQ(norvak_app::doc_save(state_, id, "/tmp/x.udf").error(), lock_error);
  TestClipboard clip;
  EXPECT_EQ(norvak_app::doc_copy(state_, &clip, id).error(), lock_error);
  EXPECT_EQ(norvak_app::doc_paste(state_, &clip, id, true).error(), lock_error);
  norvak_app::close_doc(state_, id); // answers nothing, does nothing
  // A new document is made, takes an id, and is not kept.
  EXPECT_EQ(norvak_app::doc_new(state_).error(), lock_error);
  // Id 1 went to the first document and id 2 to the one just refused, so the counter stands at 3:
  // a refused doc_new uses up its id.
  EXPECT_EQ(state_.next_doc_id.load(), 3u);
}

TEST_F(NativeCommands, CopyIntoARefusingClipboardKeepsTheRichCopy) {
  const uint64_t id = new_doc();
  ASSERT_TRUE(norvak_app::doc_insert(state_, id, "ilk kopya"));
  ASSERT_TRUE(norvak_app::doc_move(state_, id, "docstart", false));
  // Extends the selection from the document's start over the first word and the space after it,
  // hence "ilk " with its blank in the copy below.
  ASSERT_TRUE(norvak_app::doc_move(state_, id, "wordright", true));
  TestClipboard clip;
  ASSERT_TRUE(norvak_app::doc_copy(state_, &clip, id));
  ASSERT_EQ(clip.text, "ilk ");

  // The anchor is still at the start, so the selection now runs to the document's end and differs
  // from the first copy. Without that difference the check of the stored text could not tell a
  // kept copy from an overwritten one.
  ASSERT_TRUE(norvak_app::doc_move(state_, id, "docend", true));
  clip.refuse = true;
  auto refused = norvak_app::doc_copy(state_, &clip, id);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "The native clipboard is not accessible due to being held by another party.");
  // The application's own copy must still hold the text of the last copy that succeeded, not the
  // wider selection the clipboard refused.
  const auto stored = state_.clip.get();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->text, "ilk ");

  // Without a clipboard at all the copy fails with the shell's text and the
  // paste inserts nothing.
  EXPECT_FALSE(norvak_app::doc_copy(state_, nullptr, id));
  auto pasted = norvak_app::doc_paste(state_, nullptr, id, true);
  ASSERT_TRUE(pasted);
  EXPECT_TRUE(pasted->relayout);
}

TEST_F(NativeCommands, VerticalMovesWithoutACaretLineStayAtTheHead) {
  const uint64_t id = new_doc();
  ASSERT_TRUE(norvak_app::doc_insert(state_, id, "satır"));
  ASSERT_TRUE(norvak_app::doc_select(state_, id, 1, 4));
  {
    // The inner block drops the lock before the commands below, which take the same lock
    // themselves.
    auto table = state_.docs.lock();
    table->find(id)->caret_index = layout::CaretIndex{};
  }
  for (const char* dir : {"up", "down"}) {
    // Selected again for each direction, because the move before it has collapsed the selection to
    // a single position.
    ASSERT_TRUE(norvak_app::doc_select(state_, id, 1, 4));
    auto moved = norvak_app::doc_move(state_, id, dir, false);
    ASSERT_TRUE(moved) << dir;
    EXPECT_FALSE(moved->caret) << dir << ": no line, no caret rectangle";
    auto table = state_.docs.lock();
    const editor_core::Editor& ed = table->find(id)->editor;
    // The selection ran from 1 to 4. A move that does not extend brings the anchor to the head, so
    // both are 4 even though there is no line to move to.
    EXPECT_EQ(ed.anchor(), 4u) << dir;
    EXPECT_EQ(ed.head(), 4u) << dir;
  }
}

TEST_F(NativeCommands, AnswerJson) {
  DocState s;
  s.relayout = true;
  s.n_pages = 2;
  s.caret = norvak_app::CaretRect{1, 42.5f, 100.25f, 12.6f};
  s.sel = {{0, 1.5f, 2.0f, 0.1f, 4.0f}};
  s.font_size_pt = 11.5f;
  s.foreground = 0x345678;
  // JSON has no infinity, so both signs are written as null, and a reader cannot tell them apart
  // from an unset value.
  s.left_indent_pt = std::numeric_limits<float>::infinity();
  s.right_indent_pt = -std::numeric_limits<float>::infinity();
  s.first_line_indent_pt = -18.0f;
  s.tab_stops = {{50.0f, 4}};
  // The second value is the largest 64-bit unsigned number. It must appear digit for digit, which
  // a detour through a double would not manage.
  s.page_ver = {3, 18446744073709551615ull};
  EXPECT_EQ(json_of(s),
            R"({"relayout":true,"n_pages":2,"caret":{"page":1,"x_pt":42.5,"top_pt":100.25,)"
            R"("height_pt":12.6},"sel":[{"page":0,"x_pt":1.5,"y_pt":2.0,"w_pt":0.1,"h_pt":4.0}],)"
            R"("dirty":false,"can_undo":false,"can_redo":false,"bold":false,"italic":false,)"
            R"("underline":false,"strike":false,"subscript":false,"superscript":false,)"
            R"("alignment":0,"font_size_pt":11.5,"foreground":3430008,"background":16777215,)"
            R"("left_indent_pt":null,"right_indent_pt":null,"first_line_indent_pt":-18.0,)"
            R"("tab_stops":[{"position_pt":50.0,"align":4}],"page_ver":[3,18446744073709551615]})");
  // Unset optionals keep their key with null, and an empty list is written as [], so the set of
  // keys does not depend on the state.
  s.caret.reset();
  s.sel.clear();
  s.font_size_pt.reset();
  const std::string text = json_of(s);
  EXPECT_NE(text.find(R"("caret":null,"sel":[])"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("font_size_pt":null)"), std::string::npos) << text;
}

TEST_F(NativeCommands, DisplayNames) {
  struct Case {
    const char* path;
    const char* name;
  };
  // The last real component is the name, after a trailing "/" or "/." is dropped. Paths without
  // one, such as "/" or those ending in "..", come back whole.
  for (const Case& c : std::vector<Case>{{"/ev/belgeler/dilekçe.udf", "dilekçe.udf"},
                                         {"dilekçe.udf", "dilekçe.udf"},
                                         {"/ev/belgeler/", "belgeler"},
                                         {"/ev/belgeler/.", "belgeler"},
                                         {"/", "/"},
                                         {"", ""},
                                         {"/ev/..", "/ev/.."},
                                         {"..", ".."}}) {
    EXPECT_EQ(norvak_app::doc_display_name(c.path), c.name) << c.path;
  }
}

TEST_F(NativeCommands, LengthsAndTabKindsFromACall) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kMax = std::numeric_limits<float>::max();
  // Infinities are clamped to the largest finite float of the same sign and NaN becomes 0, while
  // finite lengths pass through unchanged.
  EXPECT_EQ(norvak_app::finite_length(kInf), kMax);
  EXPECT_EQ(norvak_app::finite_length(-kInf), -kMax);
  EXPECT_EQ(norvak_app::finite_length(std::nanf("")), 0.0f);
  EXPECT_EQ(norvak_app::finite_length(-12.5f), -12.5f);
  // Only 1, 2, 4 and 5 keep their value; the gap at 3 and everything out of range fall back to 0.
  // For -1 this shows that the number is checked and not just narrowed, which would give 255.
  for (const auto& [align, kind] : std::vector<std::pair<int64_t, uint8_t>>{
           {0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 4}, {5, 5}, {6, 0}, {-1, 0}, {INT64_MIN, 0}}) {
    EXPECT_EQ(norvak_app::tab_kind_of(align), kind) << align;
  }
}

TEST_F(NativeCommands, RenderModeReturnsToTheFirstLayout) {
  auto info = norvak_app::doc_new(state_);
  ASSERT_TRUE(info);
  ASSERT_TRUE(norvak_app::doc_insert_table(state_, info->id, 2, 2));
  ASSERT_TRUE(norvak_app::doc_insert(state_, info->id, "hücre"));
  std::vector<uint64_t> first;
  {
    // Copies the signatures and releases the table, since the mode commands below need its lock.
    auto table = state_.docs.lock();
    first = table->find(info->id)->page_sigs;
  }
  ASSERT_TRUE(norvak_app::doc_set_mode(state_, info->id, true));
  auto back = norvak_app::doc_set_mode(state_, info->id, false);
  ASSERT_TRUE(back);
  auto table = state_.docs.lock();
  const norvak_app::OpenDoc& doc = *table->find(info->id);
  // Equal signatures show that the pages themselves are back; the options are checked separately
  // because they must return to their first values too.
  EXPECT_EQ(doc.page_sigs, first);
  EXPECT_FALSE(doc.layout_options.advanced_mode);
  EXPECT_TRUE(doc.layout_options.verification_footer);
  EXPECT_EQ(doc.layout_options.watermark_opacity, 0.02f);
}

TEST_F(NativeCommands, OnlyTheEditedPageMovesAndItsImageIsFresh) {
  const uint64_t id = new_doc();
  for (int p = 0; p < 3; ++p) {
    ASSERT_TRUE(norvak_app::doc_insert(state_, id, "Sayfa metni"));
    if (p < 2) {
      // Breaks go only between the texts, so three texts make exactly three pages with no empty
      // one at the end.
      ASSERT_TRUE(norvak_app::doc_insert_page_break(state_, id));
    }
  }
  auto before = norvak_app::doc_state(state_, id);
  ASSERT_TRUE(before);
  ASSERT_EQ(before->n_pages, 3u);
  norvak_app::HostSchemeSource pages(state_, {});
  for (uint64_t p = 0; p < 3; ++p) {
    // Requests each page once before the edit, so that the later request for the second page meets
    // an image already made from the old content.
    ASSERT_TRUE(pages.page_bmp(id, p, 2));
  }
  // An edit of the second page: the caret back into its text.
  ASSERT_TRUE(norvak_app::doc_caret_set(state_, id, 14));
  auto edited = norvak_app::doc_insert(state_, id, "ek ");
  ASSERT_TRUE(edited);
  ASSERT_EQ(edited->page_ver.size(), 3u);
  EXPECT_EQ(edited->page_ver[0], before->page_ver[0]);
  // Exactly one step up: the insertion counts once, and placing the caret, which also came after
  // `before` was taken, adds nothing. The neighbours keep their versions.
  EXPECT_EQ(edited->page_ver[1], before->page_ver[1] + 1);
  EXPECT_EQ(edited->page_ver[2], before->page_ver[2]);

  auto served = pages.page_bmp(id, 1, 2);
  ASSERT_TRUE(served);
  auto table = state_.docs.lock();
  const norvak_app::OpenDoc& doc = *table->find(id);
  // A new, empty glyph cache keeps the comparison image independent of whatever the page source
  // has stored. Page indexes start at 0, so 1 is the edited page in both calls.
  snapshot::GlyphCache cache;
  auto fresh = snapshot::render_page_bmp(doc.layout, state_.fonts, 1, 1.0f, false, cache);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(*served, *fresh);
}

} // namespace
