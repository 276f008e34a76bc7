// Native documents: version counters across edits that change, add, remove
// and bring back pages; page bitmaps patched band by band equal to fresh
// whole-page renders, byte for byte, over generated documents; the cache
// bound; the scale keys; the timing lines.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "app/services/native_doc.h"
#include "app/tests/doc_gen.h"
#include "platform/testing/temp_env.h"
#include "snapshot/render.h"

namespace {

using norvak_app::OpenDoc;
using norvak_app::SharedBitmap;
using platform::testing::ScopedEnv;
using snapshot::fontset::FontSet;

// Checks that an open document's page versions, signatures and cached bitmaps stay in step with
// its editor. Tests that change a document follow one path: change the editor or a flag, call
// relayout for new pages, signatures and versions, then compare those or ask render_page_bmp for
// pixels. These come from the cache, from a patch of the older bitmap or from a full render, and
// the captured log tells which. The font set is loaded once and shared by the whole suite, while
// each test builds its own document.
class NativeDoc : public ::testing::Test {
protected:
  // A failed load leaves this function at the assertion, before the allocation, so fonts_ stays
  // null. fonts() may only be called after a successful load; the delete at the end accepts null.
  static void SetUpTestSuite() {
    auto set = FontSet::system();
    ASSERT_TRUE(set) << set.error().message;
    fonts_ = new FontSet(std::move(*set));
  }
  static void TearDownTestSuite() { delete fonts_; }
  static FontSet& fonts() { return *fonts_; }
  static FontSet* fonts_;

  // Lives as long as one test, so the variable starts out without a value in each. Tests that read
  // the log set it in a local ScopedEnv, which is destroyed before this one.
  ScopedEnv quiet_{"NORVAK_RENDERLOG", std::nullopt};

  // Three pages, one paragraph each, separated by page breaks; `marks` are
  // the offsets inside each page's text and before each break.
  struct ThreePages {
    OpenDoc doc;
    // Both arrays are recorded while the text is typed. An edit ahead of an offset moves the real
    // place, and the caller must add the shift.
    editor_core::Offset in_page[3];
    editor_core::Offset before_break[2];
  };
  // Types the pages through a scratch editor and notes the head after each text: three back from
  // it is a place within the last word, the head itself is the place before the break.
  ThreePages three_pages() {
    editor_core::Editor e;
    ThreePages t;
    const char* texts[] = {"Birinci sayfanın metni.", "İkinci sayfanın metni.",
                           "Üçüncü sayfanın metni."};
    for (int p = 0; p < 3; ++p) {
      e.insert(texts[p]);
      t.in_page[p] = e.head() - 3;
      if (p < 2) {
        t.before_break[p] = e.head();
        e.insert_page_break();
      }
    }
    t.doc = norvak_app::make_open_doc("uc.udf", "", e.document(), {}, fonts());
    return t;
  }

  // A whole-page BMP made from nothing cached.
  std::vector<uint8_t> fresh_bmp(const OpenDoc& doc, std::size_t page, uint32_t key) {
    // A new glyph cache for each call, so a stale glyph shared with the document's own rendering
    // can't make both sides agree.
    snapshot::GlyphCache cache;
    auto bmp = snapshot::render_page_bmp(doc.layout, fonts(), page, norvak_app::page_scale(key),
                                         false, cache);
    // A failed render becomes an empty vector, which differs from a real bitmap, so the caller's
    // comparison fails instead of reading a missing value.
    return bmp ? *bmp : std::vector<uint8_t>();
  }
};
FontSet* NativeDoc::fonts_ = nullptr;

TEST_F(NativeDoc, StartingState) {
  ThreePages t = three_pages();
  ASSERT_EQ(t.doc.layout.pages.size(), 3u);
  EXPECT_EQ(t.doc.page_ver, (std::vector<uint64_t>{0, 0, 0}));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t.doc.page_sigs[i], t.doc.layout.pages[i].fingerprint());
  }
  EXPECT_TRUE(t.doc.page_cache.empty());
  EXPECT_FALSE(t.doc.show_marks);
  EXPECT_EQ(t.doc.name, "uc.udf");
}

TEST_F(NativeDoc, ScaleKeys) {
  struct Case {
    uint32_t key;
    float scale;
  };
  // A key counts half steps, so 3 gives 1.5. Key 0 gets a floor of 0.3 rather than a scale of
  // zero, and from 12 on the scale stays at 6.0, up to the largest 32-bit key.
  for (const Case& c : std::vector<Case>{{0, 0.3f},
                                         {1, 0.5f},
                                         {2, 1.0f},
                                         {3, 1.5f},
                                         {12, 6.0f},
                                         {13, 6.0f},
                                         {4294967295u, 6.0f}}) {
    EXPECT_EQ(norvak_app::page_scale(c.key), c.scale) << c.key;
  }
}

TEST_F(NativeDoc, VersionsFollowTheChangedPages) {
  ThreePages t = three_pages();
  OpenDoc& doc = t.doc;
  // An edit of the second page only, then one of the third.
  doc.editor.set_caret(t.in_page[1]);
  doc.editor.insert("ek ");
  norvak_app::relayout(doc, fonts());
  EXPECT_EQ(doc.page_ver, (std::vector<uint64_t>{0, 1, 0}));
  // The three characters of "ek " went in ahead of page three, so adding 3 finds the same place in
  // its text as before.
  doc.editor.set_caret(t.in_page[2] + 3);
  doc.editor.insert(" son");
  norvak_app::relayout(doc, fonts());
  EXPECT_EQ(doc.page_ver, (std::vector<uint64_t>{0, 1, 1}));

  // Cache the last page at two scales, then remove it.
  norvak_app::render_page_bmp(doc, 2, 2, fonts());
  norvak_app::render_page_bmp(doc, 2, 1, fonts());
  norvak_app::render_page_bmp(doc, 0, 1, fonts());
  EXPECT_EQ(doc.page_cache.size(), 3u);
  const std::vector<uint64_t> sigs_before = doc.page_sigs;
  // Caret offsets run from 0 to the character count less one, so this is the last valid one.
  const std::size_t end = app_testing::char_count(doc.editor) - 1;
  doc.editor.set_selection(t.before_break[1], end);
  doc.editor.backspace();
  norvak_app::relayout(doc, fonts());
  ASSERT_EQ(doc.layout.pages.size(), 2u);
  EXPECT_EQ(doc.page_ver[0], 0u);
  // before_break[1] dates from before "ek " was typed, so the selection starts three characters
  // ahead of the break and can take text from page two. Its version therefore depends on its
  // signature: 1 if that is unchanged, 2 if not.
  EXPECT_EQ(doc.page_ver[1], doc.page_sigs[1] == sigs_before[1] ? 1u : 2u);
  EXPECT_EQ(doc.page_cache.size(), 1u);
  EXPECT_TRUE(doc.page_cache.contains({0, 1}));

  // The third page comes back: its index continues from its last version
  // (1), so /page/<doc>/2/<sk>/1, served before, never names the new content.
  doc.editor.set_caret(app_testing::char_count(doc.editor) - 1);
  doc.editor.insert_page_break();
  doc.editor.insert("Yeni üçüncü sayfa.");
  norvak_app::relayout(doc, fonts());
  ASSERT_EQ(doc.layout.pages.size(), 3u);
  EXPECT_EQ(doc.page_ver[2], 2u);
}

// Over a session of random edits, one (page, version) pair never stands for
// two different page contents: a URL served once keeps its content.
TEST_F(NativeDoc, AVersionNeverNamesTwoContents) {
  OpenDoc doc =
      norvak_app::make_open_doc("g", "", app_testing::generated_document(3, 30), {}, fonts());
  // Maps a page index and version to the signature first seen under that pair.
  std::map<std::pair<std::size_t, uint64_t>, uint64_t> served;
  // The fixed seed repeats the same session on each run, so a failing edit number can be
  // reproduced.
  std::mt19937 random(99);
  int came_back = 0; // pages that returned at an index dropped before
  std::size_t fewest = doc.layout.pages.size();
  for (int edit = 0; edit < 40; ++edit) {
    const editor_core::Offset n = app_testing::char_count(doc.editor);
    // Stays below the last offset, and the fallback divisor of 1 avoids a modulo by zero when the
    // text has one character or none.
    const editor_core::Offset at = random() % (n > 1 ? n - 1 : 1);
    switch (random() % 4) {
    case 0: // cut a large piece: pages disappear
      doc.editor.set_selection(at,
                               std::min<editor_core::Offset>(n - 1, at + 500 + random() % 6000));
      doc.editor.backspace();
      break;
    case 1:
      doc.editor.set_caret(at);
      doc.editor.insert_page_break();
      break;
    // Takes two of the four draws, so about half the edits add text, 20 to 319 words each, and
    // make up for the large cuts.
    default: // text: pages come (back)
      doc.editor.set_caret(at);
      doc.editor.insert(app_testing::random_words(random, 20 + static_cast<int>(random() % 300)));
      break;
    }
    norvak_app::relayout(doc, fonts());
    ASSERT_EQ(doc.page_ver.size(), doc.layout.pages.size());
    // Counts edits, not pages: one counts when it leaves more pages than the smallest layout so
    // far. With 10, 7, 8 and 9 pages in turn, the last two count.
    came_back += doc.layout.pages.size() > fewest ? 1 : 0;
    fewest = std::min(fewest, doc.layout.pages.size());
    for (std::size_t i = 0; i < doc.page_ver.size(); ++i) {
      // emplace keeps the earlier signature when the pair is already known. `fresh` is then false
      // and the signatures must match, so an unchanged page passes under its old version.
      auto [it, fresh] = served.emplace(std::make_pair(i, doc.page_ver[i]), doc.page_sigs[i]);
      ASSERT_TRUE(fresh || it->second == doc.page_sigs[i])
          << "page " << i << " version " << doc.page_ver[i] << " after edit " << edit;
    }
  }
  // Without enough regrowth the session would pass without testing reused indexes.
  EXPECT_GT(came_back, 3);
}

TEST_F(NativeDoc, PatchedBitmapsEqualFreshRenders) {
  ScopedEnv log("NORVAK_RENDERLOG", "1");
  std::size_t patches = 0, fulls = 0;
  for (uint32_t seed : {1u, 2u, 5u}) {
    OpenDoc doc =
        norvak_app::make_open_doc("g", "", app_testing::generated_document(seed, 40), {}, fonts());
    std::mt19937 random(seed * 7919);
    for (int round = 0; round < 7; ++round) {
      ::testing::internal::CaptureStderr();
      for (std::size_t page = 0; page < doc.layout.pages.size(); ++page) {
        // The key depends on the page index alone, so a page asks for the same scale in every
        // round and finds its earlier bitmap to patch. Even indexes use scale 1.0, odd ones 1.5.
        const uint32_t key = page % 2 == 0 ? 2 : 3;
        const SharedBitmap bmp = norvak_app::render_page_bmp(doc, page, key, fonts());
        // Compares cached pages too, so a page wrongly taken for unchanged also fails here.
        ASSERT_EQ(*bmp, fresh_bmp(doc, page, key))
            << "seed " << seed << " round " << round << " page " << page;
      }
      const std::string err = ::testing::internal::GetCapturedStderr();
      // Each search resumes one past the last hit and so counts every occurrence in this round's
      // log.
      for (std::size_t at = err.find("NORVAK_PATCH"); at != std::string::npos;
           at = err.find("NORVAK_PATCH", at + 1)) {
        ++patches;
      }
      for (std::size_t at = err.find("FULL"); at != std::string::npos;
           at = err.find("FULL", at + 1)) {
        ++fulls;
      }
      // A small edit somewhere, then relayout.
      const editor_core::Offset n = app_testing::char_count(doc.editor);
      const editor_core::Offset at = random() % (n - 1);
      switch (random() % 4) {
      case 0:
        doc.editor.set_caret(at);
        doc.editor.insert(app_testing::random_words(random, 1 + static_cast<int>(random() % 4)));
        break;
      case 1:
        // Styles 1 to 30 characters, cut off at the last offset.
        doc.editor.set_selection(at, std::min<editor_core::Offset>(n - 1, at + 1 + random() % 30));
        doc.editor.apply_char_style(editor_core::char_mutation::set_bold(true));
        break;
      case 2:
        doc.editor.set_caret(at);
        doc.editor.backspace();
        break;
      default:
        doc.editor.set_caret(at);
        doc.editor.press_enter();
        break;
      }
      ::testing::internal::CaptureStderr();
      // Captured apart from the renders and thrown away, so the counts come from render calls
      // only.
      norvak_app::relayout(doc, fonts());
      ::testing::internal::GetCapturedStderr();
    }
  }
  EXPECT_GT(patches, 10u); // the band path did run, not only full renders
  EXPECT_GT(fulls, 0u);
}

TEST_F(NativeDoc, UnchangedPageIsTheCachedBufferAndPatchesCopyShared) {
  ThreePages t = three_pages();
  OpenDoc& doc = t.doc;
  const SharedBitmap first = norvak_app::render_page_bmp(doc, 1, 2, fonts());
  // A copy of the bytes, since `first` shares its buffer with the cache and could not show a write
  // into it.
  const std::vector<uint8_t> before = *first;
  {
    ScopedEnv log("NORVAK_RENDERLOG", "1");
    ::testing::internal::CaptureStderr();
    const SharedBitmap again = norvak_app::render_page_bmp(doc, 1, 2, fonts());
    // A cache hit writes no log line at all.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(again.get(), first.get());
  }
  doc.editor.set_caret(t.in_page[1]);
  doc.editor.insert("değişti ");
  norvak_app::relayout(doc, fonts());
  ScopedEnv log("NORVAK_RENDERLOG", "1");
  ::testing::internal::CaptureStderr();
  const SharedBitmap patched = norvak_app::render_page_bmp(doc, 1, 2, fonts());
  const std::string line = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(patched.get(), first.get()); // `first` was still held: copied, not written into
  EXPECT_EQ(*first, before);
  EXPECT_EQ(*patched, fresh_bmp(doc, 1, 2));
  // Bands are 64 pixel rows high and a partial last band counts: a height of 842 at scale 1.0
  // gives 905 / 64 = 14.1, cut to 14.
  const std::size_t bands = (norvak_app::page_scale(2) * doc.layout.page_height + 63) / 64;
  EXPECT_TRUE(platform::testing::matches_shape(line, "NORVAK_PATCH page=1 sk=2 dirty=~/" +
                                                         std::to_string(bands) + " ~.##ms\n"))
      << line;
  // The shape above leaves the dirty count open, so zero has to be ruled out separately.
  EXPECT_FALSE(line.starts_with("NORVAK_PATCH page=1 sk=2 dirty=0/"));
}

TEST_F(NativeDoc, CacheBoundAndPagesPastTheEnd) {
  ThreePages t = three_pages();
  OpenDoc& doc = t.doc;
  const SharedBitmap real = norvak_app::render_page_bmp(doc, 0, 1, fonts());
  for (uint32_t k = 0; k < 64; ++k) {
    // Filler entries under scale keys no test asks for; with the real bitmap they make 65.
    doc.page_cache[{2, 1000 + k}] = {{}, std::make_shared<std::vector<uint8_t>>()};
  }
  ASSERT_EQ(doc.page_cache.size(), 65u);
  // A hit leaves the cache alone even when it is over the bound.
  EXPECT_EQ(norvak_app::render_page_bmp(doc, 0, 1, fonts()).get(), real.get()); // a hit
  EXPECT_EQ(doc.page_cache.size(), 65u);
  norvak_app::render_page_bmp(doc, 1, 1, fonts()); // a miss
  // A miss that finds more than 64 entries empties the whole cache, then stores its own bitmap, so
  // one entry is left.
  EXPECT_EQ(doc.page_cache.size(), 1u);
  EXPECT_TRUE(doc.page_cache.contains({1, 1}));
  // 64 entries are not yet too many.
  for (uint32_t k = 0; k < 63; ++k) {
    doc.page_cache[{2, 1000 + k}] = {{}, std::make_shared<std::vector<uint8_t>>()};
  }
  norvak_app::render_page_bmp(doc, 0, 1, fonts());
  // The bound is tested before the insert: 1 + 63 = 64 entries are let through and the new one
  // makes 65.
  EXPECT_EQ(doc.page_cache.size(), 65u);

  for (uint64_t past : {uint64_t{3}, uint64_t{9999}}) {
    // A page index past the end gives an empty bitmap, not a null pointer, and leaves no entry
    // behind.
    EXPECT_TRUE(norvak_app::render_page_bmp(doc, past, 1, fonts())->empty());
    EXPECT_FALSE(doc.page_cache.contains({past, 1}));
  }
  // Keys clamped to one scale are still cached apart.
  const SharedBitmap k12 = norvak_app::render_page_bmp(doc, 0, 12, fonts());
  const SharedBitmap k13 = norvak_app::render_page_bmp(doc, 0, 13, fonts());
  EXPECT_EQ(*k12, *k13);
  // Both pointers are still held, so neither address can have been reused and different addresses
  // mean separate buffers.
  EXPECT_NE(k12.get(), k13.get());
}

TEST_F(NativeDoc, MarksChangePagesButNotCarets) {
  ThreePages t = three_pages();
  OpenDoc& doc = t.doc;
  const std::vector<uint64_t> plain_sigs = doc.page_sigs;
  std::vector<std::optional<layout::CaretRect>> carets;
  for (std::size_t off = 0; off < app_testing::char_count(doc.editor); ++off) {
    // Stored as an optional, because an offset may have no caret; the later check wants the same
    // offsets to lack one.
    carets.push_back(doc.caret_index.caret(off));
  }
  doc.show_marks = true;
  norvak_app::relayout(doc, fonts());
  // Every page changes with the marks, so each version goes up once although no text was edited.
  EXPECT_EQ(doc.page_ver, (std::vector<uint64_t>{1, 1, 1}));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NE(doc.page_sigs[i], plain_sigs[i]);
  }
  for (std::size_t off = 0; off < carets.size(); ++off) {
    const auto now = doc.caret_index.caret(off);
    ASSERT_EQ(now.has_value(), carets[off].has_value()) << off;
    if (now) {
      EXPECT_EQ(now->page, carets[off]->page);
      // Compared exactly, not within a tolerance: drawing marks must not move a caret at all.
      EXPECT_EQ(now->x, carets[off]->x) << off;
      EXPECT_EQ(now->top, carets[off]->top) << off;
    }
  }
}

TEST_F(NativeDoc, TimingLines) {
  ThreePages t = three_pages();
  ScopedEnv log("NORVAK_RENDERLOG", "");
  ::testing::internal::CaptureStderr();
  // No edit came before, yet a relayout still writes its line.
  norvak_app::relayout(t.doc, fonts());
  const SharedBitmap bmp = norvak_app::render_page_bmp(t.doc, 0, 2, fonts());
  const std::string err = ::testing::internal::GetCapturedStderr();
  // One shape covers the whole capture, so the order of the two lines is checked and an extra line
  // fails. The render is a full one because this document has no cached bitmap yet.
  EXPECT_TRUE(platform::testing::matches_shape(
      err, "NORVAK_RELAYOUT layout=~.##ms caret_index=~.##ms sig=~.##ms pages=3\n"
           "NORVAK_RENDER page=0 sk=2 FULL ~.##ms bytes=" +
               std::to_string(bmp->size()) + "\n"))
      << err;
}

} // namespace
