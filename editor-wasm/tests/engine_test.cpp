// The engine's exports called in process, in both targets: the rows before
// fonts and documents, opening and its resets, page format and background
// specs as tables, the scale rules, the strip protocol across edits, caret
// moves and regions, and the JSON writer's escaping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "editor-wasm/edit_exports.h"
#include "editor-wasm/exports.h"
#include "editor-wasm/json.h"
#include "editor-wasm/state.h"
#include "editor-wasm/tests/engine_calls.h"
#include "editor-wasm/tests/sample_doc.h"
#include "layout/document.h"
#include "layout/style.h"
#include "layout/tests/engine_fixtures.h"
#include "snapshot/render.h"
#include "snapshot/signatures.h"

namespace {

using editor_wasm::globals;
using editor_wasm::kEmptyResult;

using engine_calls::Args;
using Arg = engine_calls::Args::Held;

std::vector<uint8_t> take_bytes(uint64_t packed) {
  return engine_calls::take(packed);
}
std::string take_text(uint64_t packed) {
  const auto bytes = take_bytes(packed);
  return {bytes.begin(), bytes.end()};
}
std::vector<uint32_t> take_strips(uint64_t packed) {
  const auto bytes = take_bytes(packed);
  std::vector<uint32_t> out;
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    out.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 |
                  static_cast<uint32_t>(bytes[i + 3]) << 24);
  }
  return out;
}

void add_sample_fonts() {
  for (const auto& face : engine_test::kFaces) {
    Args args;
    const Arg family = args.add(std::string_view(face.family));
    const Arg file = args.add(engine_test::read_file(face.path));
    nr_add_font(family.address, family.length, face.bold, face.italic, file.address, file.length);
  }
}

int32_t open_xml(const std::string& xml) {
  Args args;
  const Arg a = args.add(xml);
  return nr_open(a.address, a.length);
}

int32_t open_sample(int pages, std::string_view bg = {}) {
  return open_xml(engine_test::sample_content_xml(pages, bg));
}

editor_wasm::EngineState& state() {
  // Tests read the state between calls, never during one.
  auto cell = globals().state.take();
  return **cell;
}

void set_bg(std::string_view spec) {
  Args args;
  const Arg a = args.add(spec);
  nr_set_bg_image(a.address, a.length);
}

// Runs first: nothing is open and no font set exists yet.
TEST(EngineBefore, NothingWithoutFontsOrDocument) {
  nr_init();
  EXPECT_EQ(nr_alloc(0), editor_wasm::kEmptyAddress);
  nr_free(editor_wasm::kEmptyAddress, 0);
  EXPECT_EQ(nr_new(), -1);
  EXPECT_EQ(open_sample(1), -1);
  EXPECT_EQ(nr_n_pages(), -1);
  EXPECT_EQ(nr_dirty_strips(0), kEmptyResult);
  EXPECT_EQ(nr_page_format(), kEmptyResult);
  EXPECT_EQ(take_text(nr_bg_state()), R"({"has":0})");
  EXPECT_EQ(take_text(nr_sel_rects()), "[]");
  EXPECT_EQ(take_text(nr_font_families()), "[]");
  nr_insert(0, 0);
  EXPECT_EQ(nr_n_pages(), -1);
}

class EngineTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    add_sample_fonts();
    ASSERT_EQ(nr_build_fonts(), 1);
  }
};

TEST_F(EngineTest, TextArgumentsTakeReplacementCharacters) {
  {
    Args args;
    const Arg family = args.add(std::string_view("Bozuk\xff\xfe"
                                                 "Ad"));
    const Arg file = args.add(engine_test::read_file(engine_test::kFaces[0].path));
    nr_add_font(family.address, family.length, 0, 0, file.address, file.length);
  }
  ASSERT_EQ(nr_load_more_fonts(), 1);
  const std::string families = take_text(nr_font_families());
  // Two bad bytes, two replacement characters (display names are re-cased).
  EXPECT_NE(families.find("Bozuk\xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos) << families;
}

// Faces of a family nothing asked for change no line and no glyph: the
// layout, its line cache and what the page has drawn stay; faces of a family
// the document is laid out with lay it out again and redraw it.
TEST_F(EngineTest, MoreFontsLayOutAgainOnlyWhenTheyServeAFamilyInUse) {
  ASSERT_EQ(open_sample(3), 0);
  nr_layout_rest();
  ASSERT_FALSE(take_strips(nr_dirty_strips(0)).empty());
  ASSERT_TRUE(take_strips(nr_dirty_strips(0)).empty());
  const auto add_face = [](std::string_view family) {
    Args args;
    const Arg name = args.add(family);
    const Arg file = args.add(engine_test::read_file(engine_test::kFaces[0].path));
    nr_add_font(name.address, name.length, 0, 0, file.address, file.length);
    ASSERT_EQ(nr_load_more_fonts(), 1);
  };
  const std::size_t entries = state().line_cache.size();
  const uint64_t laid = state().line_cache.flow().call;
  ASSERT_GT(entries, 0u);
  add_face("Hiç Sorulmamış Aile");
  EXPECT_EQ(state().line_cache.flow().call, laid) << "laid out again";
  EXPECT_EQ(state().line_cache.size(), entries);
  EXPECT_TRUE(take_strips(nr_dirty_strips(0)).empty());
  add_face("Times New Roman");
  EXPECT_NE(state().line_cache.flow().call, laid);
  EXPECT_FALSE(take_strips(nr_dirty_strips(0)).empty());
}

TEST_F(EngineTest, OpenReportsParserErrorsAndKeepsTheDocument) {
  ASSERT_EQ(open_sample(2), 0);
  const struct {
    std::string bytes;
    int32_t code;
  } cases[] = {
      {"zip değil", -2},
      {"<?xml version=\"1.0\"?><template format_id=\"1.8\"><content>", -3},
      {"<?xml version=\"1.0\"?><template format_id=\"99\"><content><![CDATA[a\n]]></content>"
       "<elements/></template>",
       -4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(open_xml(c.bytes), c.code) << c.bytes;
    EXPECT_FALSE(take_text(nr_open_error()).empty());
    EXPECT_EQ(nr_n_pages(), 2);
  }
  ASSERT_EQ(open_sample(1), 0);
  EXPECT_EQ(nr_open_error(), kEmptyResult);
}

TEST_F(EngineTest, OpeningResetsScaleMarksModeAndPainter) {
  ASSERT_EQ(open_sample(1), 0);
  nr_set_scale(2.5f);
  nr_toggle_marks();
  nr_set_mode(1);
  state().painter = udf_model::CharStyle{};
  ASSERT_EQ(nr_state_marks(), 1);
  ASSERT_EQ(nr_new(), 0);
  EXPECT_EQ(state().scale, 1.0f);
  EXPECT_EQ(nr_state_marks(), 0);
  EXPECT_FALSE(state().options.advanced_mode);
  EXPECT_FALSE(state().painter.has_value());
  EXPECT_EQ(nr_is_dirty(), 0);
  EXPECT_TRUE(state().editor.undo_history().empty());
}

TEST_F(EngineTest, MarksSurviveTheModeSwitch) {
  ASSERT_EQ(open_sample(1), 0);
  nr_toggle_marks();
  nr_set_mode(1);
  EXPECT_EQ(nr_state_marks(), 1);
  EXPECT_TRUE(state().options.advanced_mode);
  nr_set_mode(0);
  EXPECT_FALSE(state().options.advanced_mode);
  EXPECT_EQ(nr_state_marks(), 1);
}

TEST_F(EngineTest, PageFormatConvertsLandscapeMargins) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    int32_t orientation;
    float l, r, t, b, header, footer;
    double stored_l, stored_r, stored_t, stored_b;
    const char* json;
  } cases[] = {
      {1, 10, 20, 30, 40, 5, 6, 10, 20, 30, 40,
       R"({"media":1,"orient":1,"left":10.0000,"right":20.0000,"top":30.0000,"bottom":40.0000,"headerOff":5.0000,"footerOff":6.0000})"},
      {0, 10, 20, 30, 40, 5, 6, 30, 40, 20, 10,
       R"({"media":1,"orient":0,"left":10.0000,"right":20.0000,"top":30.0000,"bottom":40.0000,"headerOff":5.0000,"footerOff":6.0000})"},
      {1, -5, nan, 70.86614f, 0, -1, nan, 0, 0, 70.86614f, 0,
       R"({"media":1,"orient":1,"left":0.0000,"right":0.0000,"top":70.8661,"bottom":0.0000,"headerOff":0.0000,"footerOff":0.0000})"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(nr_new(), 0);
    nr_set_page(1, c.orientation, c.l, c.r, c.t, c.b, c.header, c.footer);
    const auto& page = state().editor.document().page;
    EXPECT_EQ(page.left_margin, c.stored_l);
    EXPECT_EQ(page.right_margin, c.stored_r);
    EXPECT_EQ(page.top_margin, c.stored_t);
    EXPECT_EQ(page.bottom_margin, c.stored_b);
    EXPECT_EQ(take_text(nr_page_format()), c.json);
    EXPECT_EQ(state().editor.undo_history().size(), 1u);
    EXPECT_EQ(nr_is_dirty(), 1);
  }
  // Landscape turns the page: the layout is wider than high.
  EXPECT_GT(nr_page_w_pt(), 0.0f);
  ASSERT_EQ(nr_new(), 0);
  nr_set_page(1, 0, 10, 20, 30, 40, 5, 6);
  EXPECT_GT(nr_page_w_pt(), nr_page_h_pt());
  EXPECT_EQ(nr_margin_left_pt(), 10.0f);
  EXPECT_EQ(nr_margin_top_pt(), 30.0f);
}

TEST_F(EngineTest, BackgroundSpecs) {
  const struct {
    const char* spec;
    bool had_data;
    const char* state;
  } cases[] = {
      {"2|2|2|2||~keep~", true,
       R"({"has":1,"source":"","hasData":1,"l":1.98,"r":1.98,"u":1.98,"b":1.98})"},
      {"2|2|2|2||~keep~", false, R"({"has":0})"},
      {"", true, R"({"has":0})"},
      {"1,5| x |-3|4|kaynak.png", false,
       R"({"has":1,"source":"kaynak.png","hasData":0,"l":0.00,"r":0.00,"u":0.00,"b":3.99})"},
      {"0|0|0|0| |veri|ek", false,
       R"({"has":1,"source":"","hasData":1,"l":0.00,"r":0.00,"u":0.00,"b":0.00})"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(nr_new(), 0);
    if (c.had_data) {
      set_bg("0|0|0|0||QUJD");
    }
    const std::size_t steps = state().editor.undo_history().size();
    set_bg(c.spec);
    EXPECT_EQ(take_text(nr_bg_state()), c.state) << c.spec;
    EXPECT_EQ(state().editor.undo_history().size(), steps + 1) << c.spec;
  }
  // Kept data and 2 cm margins cut to whole points.
  ASSERT_EQ(nr_new(), 0);
  set_bg("0|0|0|0||QUJD");
  set_bg("2|2|2|2||~keep~");
  const auto& bg = *state().editor.document().page.bg_image;
  EXPECT_EQ(bg.at(std::string(udf_model::kBgImageData)).str(), "QUJD");
  EXPECT_EQ(bg.at(std::string(udf_model::kBgImageLeftMargin)).str(), "56");
  EXPECT_EQ(bg.at(std::string(udf_model::kBgImageRightMargin)).str(), "56");
  // The removal is one undo step.
  set_bg("");
  EXPECT_FALSE(state().editor.document().page.bg_image.has_value());
  state().editor.undo_step();
  EXPECT_TRUE(state().editor.document().page.bg_image.has_value());
}

TEST_F(EngineTest, BackgroundStateEscapesPathsAndControls) {
  // Stored margins that do not parse read as 0.
  ASSERT_EQ(open_sample(1, "C:\\Belgeler\\arka&quot;plan&#9;.png"), 0);
  EXPECT_EQ(
      take_text(nr_bg_state()),
      R"({"has":1,"source":"C:\\Belgeler\\arkaplan\t.png","hasData":0,"l":1.98,"r":0.99,"u":0.00,"b":0.00})");
}

TEST_F(EngineTest, ScaleClampsAndIgnoresTinyChanges) {
  const struct {
    float from, to, stored;
    bool cleared;
  } cases[] = {
      {1.0f, 1.0f, 1.0f, false},      {1.0f, 0.1f, 0.3f, true},
      {1.0f, 7.0f, 6.0f, true},       {1.0f, 1.00005f, 1.0f, false},
      {1.0f, 1.0002f, 1.0002f, true}, {2.0f, std::nanf(""), 2.0f, false},
      {6.0f, 100.0f, 6.0f, false},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(open_sample(1), 0);
    nr_set_scale(c.from);
    take_bytes(nr_dirty_strips(0));
    nr_set_scale(c.to);
    EXPECT_EQ(state().scale, c.stored) << c.to;
    EXPECT_EQ(state().strip_sigs[0].empty(), c.cleared) << c.to;
  }
}

TEST_F(EngineTest, StripsAreReportedOnceAndStackIntoThePage) {
  ASSERT_EQ(open_sample(2), 0);
  const float scale = 1.5f;
  nr_set_scale(scale);
  const auto& layout = state().layout;
  const uint32_t rows = snapshot::page_rows(layout, scale);
  ASSERT_NE(rows % 64, 0u);
  const uint32_t count = (rows + 63) / 64;
  const auto strips = take_strips(nr_dirty_strips(0));
  ASSERT_EQ(strips.size(), count);
  EXPECT_EQ(nr_dirty_strips(0), kEmptyResult);
  EXPECT_EQ(nr_dirty_strips(2), kEmptyResult);
  EXPECT_EQ(nr_dirty_strips(-1), kEmptyResult);

  snapshot::Canvas page;
  {
    snapshot::GlyphCache cache;
    auto fonts = globals().fonts.take();
    page = snapshot::render_page_region(layout.pages[0], layout, **fonts, scale, false, cache, 0,
                                        rows);
  }
  std::vector<snapshot::Rgb> stacked;
  for (const uint32_t s : strips) {
    const auto bytes = take_bytes(nr_render_strip(0, static_cast<int32_t>(s)));
    ASSERT_GE(bytes.size(), 8u);
    const uint32_t w = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
    const uint32_t h = bytes[4] | bytes[5] << 8 | bytes[6] << 16;
    EXPECT_EQ(w, page.width);
    EXPECT_EQ(h, s + 1 == count ? rows % 64 : 64u);
    ASSERT_EQ(bytes.size(), 8 + 4ull * w * h);
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
      stacked.push_back({bytes[8 + 4 * i], bytes[9 + 4 * i], bytes[10 + 4 * i]});
      ASSERT_EQ(bytes[11 + 4 * i], 255);
    }
  }
  EXPECT_TRUE(stacked == page.pixels);
  EXPECT_EQ(nr_render_strip(0, static_cast<int32_t>(count)), kEmptyResult);
  EXPECT_EQ(nr_render_strip(0, -1), kEmptyResult);
}

TEST_F(EngineTest, RelayoutKeepsCleanStripsAndReportsNewPages) {
  ASSERT_EQ(open_sample(1), 0);
  ASSERT_EQ(nr_n_pages(), 1);
  const auto first = take_strips(nr_dirty_strips(0));
  ASSERT_FALSE(first.empty());
  // Enough text at the end to start a second page.
  nr_move(7, 0);
  const std::string more(6000, 'x');
  {
    Args args;
    std::string text;
    for (int i = 0; i < 40; ++i) {
      text += "Yeni satır metni ";
    }
    const Arg a = args.add(text + more);
    nr_insert(a.address, a.length);
  }
  ASSERT_GE(nr_n_pages(), 2);
  const auto changed = take_strips(nr_dirty_strips(0));
  EXPECT_LT(changed.size(), first.size());
  EXPECT_TRUE(changed.empty() || changed.front() > 0) << "the top strip did not change";
  for (int32_t p = 1; p < nr_n_pages(); ++p) {
    EXPECT_EQ(take_strips(nr_dirty_strips(p)).size(), first.size()) << "new page " << p;
  }
  // nr_invalidate makes every strip dirty once more.
  nr_invalidate();
  EXPECT_EQ(take_strips(nr_dirty_strips(0)).size(), first.size());
  EXPECT_EQ(nr_dirty_strips(0), kEmptyResult);
}

// The signatures an edit carries over for the pages that paint as before
// are those a fresh computation gives, through edits that keep the page
// count, add pages and take them away again, with and without page numbers
// in a footer; and a key on the first page asks nothing of the other pages.
TEST_F(EngineTest, CarriedStripSignaturesAreThePagesOwn) {
  const auto check_all = [](const char* where) {
    editor_wasm::EngineState& s = state();
    auto fonts = globals().fonts.take();
    for (std::size_t p = 0; p < s.page_sigs.size(); ++p) {
      if (!s.page_sigs[p].empty()) {
        ASSERT_EQ(s.page_sigs[p], snapshot::strip_signatures(s.layout.pages[p], s.layout, **fonts,
                                                             s.scale, editor_wasm::kStripRows))
            << where << ": page " << p;
      }
    }
  };
  const auto repaint_all = [] {
    for (int32_t p = 0; p < nr_n_pages(); ++p) {
      take_strips(nr_dirty_strips(p));
    }
  };
  const auto carried = [] {
    std::size_t n = 0;
    for (const auto& sigs : state().page_sigs) {
      n += sigs.empty() ? 0 : 1;
    }
    return n;
  };
  std::string numbered = engine_test::sample_content_xml(6);
  const std::string footer = "<footer pageNumber-spec=\"2088\" pageNumber-foreStr=\"Sayfa \" "
                             "pageNumber-seperator=\" / \"></footer>";
  numbered.insert(numbered.find("</elements>"), footer);
  for (const std::string& xml : {engine_test::sample_content_xml(6), numbered}) {
    const bool numbers = xml.find("pageNumber") != std::string::npos;
    ASSERT_EQ(open_xml(xml), 0);
    nr_set_scale(96.0f / 72.0f);
    nr_layout_rest(); // as the page asks once the first screen is shown
    const int32_t pages = nr_n_pages();
    repaint_all();
    nr_set_caret(120);
    Args args;
    const Arg letter = args.add(std::string_view("ş"));
    nr_insert(letter.address, letter.length);
    check_all("typed");
    EXPECT_GE(carried(), static_cast<std::size_t>(pages - 1)) << "a key on page 1 moved no page";
    for (int32_t p = 1; p < nr_n_pages(); ++p) {
      EXPECT_EQ(nr_dirty_strips(p), kEmptyResult) << "page " << p << " after a key on page 1";
    }
    // Enters until the first page overflows onto a new one, then Backspaces
    // back, each followed by a repaint of every page.
    int enters = 0;
    while (nr_n_pages() == pages && enters < 200) {
      nr_enter();
      ++enters;
      check_all("enter");
      if (nr_n_pages() == pages) {
        repaint_all();
      }
    }
    ASSERT_EQ(nr_n_pages(), pages + 1);
    // The pages after the one that overflowed are the old ones a page on,
    // unless every footer's "Sayfa x / y" changed with the count.
    if (numbers) {
      EXPECT_EQ(carried(), 0u);
    } else {
      EXPECT_EQ(carried(), static_cast<std::size_t>(pages - 1));
    }
    repaint_all();
    for (int i = 0; i < enters; ++i) {
      nr_backspace();
      check_all("backspace");
      repaint_all();
    }
    EXPECT_EQ(nr_n_pages(), pages);
    nr_delete();
    check_all("delete");
  }
}

// When a key adds or takes away a page, the page shift says where the old
// pages went; a front end that moves its page images along and says so gets
// dirty strips only where the moved pages changed (a page number in the
// footer), every strip of a new page, and nothing twice.
TEST_F(EngineTest, PageShiftLetsMovedPagesKeepTheirImages) {
  const auto repaint_all = [] {
    for (int32_t p = 0; p < nr_n_pages(); ++p) {
      take_strips(nr_dirty_strips(p));
    }
  };
  std::string numbered = engine_test::sample_content_xml(6);
  numbered.insert(numbered.find("</elements>"),
                  "<footer pageNumber-spec=\"2088\" pageNumber-foreStr=\"Sayfa \" "
                  "pageNumber-seperator=\" / \"></footer>");
  for (const std::string& xml : {engine_test::sample_content_xml(6), numbered}) {
    const bool numbers = xml.find("pageNumber") != std::string::npos;
    SCOPED_TRACE(numbers ? "with page numbers" : "plain");
    ASSERT_EQ(open_xml(xml), 0);
    nr_set_scale(96.0f / 72.0f);
    nr_layout_rest(); // as the page asks once the first screen is shown
    const int32_t pages = nr_n_pages();
    const std::size_t all = take_strips(nr_dirty_strips(0)).size(); // a page's strips
    repaint_all();
    EXPECT_EQ(take_text(nr_page_shift()), R"({"from":0,"by":0})");
    EXPECT_EQ(nr_follow_page_shift(), 0);
    nr_set_caret(120);
    while (nr_n_pages() == pages) {
      nr_enter();
      if (nr_n_pages() == pages) {
        EXPECT_EQ(take_text(nr_page_shift()), R"({"from":0,"by":0})");
        repaint_all();
      }
    }
    // The first page overflowed: old pages 1 on are pages 2 on.
    ASSERT_EQ(nr_n_pages(), pages + 1);
    EXPECT_EQ(take_text(nr_page_shift()), R"({"from":1,"by":1})");
    ASSERT_EQ(nr_follow_page_shift(), 1);
    EXPECT_EQ(nr_follow_page_shift(), 0);
    EXPECT_EQ(take_strips(nr_dirty_strips(1)).size(), all) << "the new page";
    for (int32_t p = 2; p < nr_n_pages(); ++p) {
      const auto dirty = take_strips(nr_dirty_strips(p));
      if (numbers) {
        EXPECT_FALSE(dirty.empty()) << "page " << p << "'s number changed";
        EXPECT_LT(dirty.size(), 3u) << "page " << p;
      } else {
        EXPECT_TRUE(dirty.empty()) << "page " << p;
      }
    }
    repaint_all();
    // Backspace takes the page away again: old pages 2 on are pages 1 on.
    while (nr_n_pages() != pages) {
      nr_backspace();
      if (nr_n_pages() != pages) {
        repaint_all();
      }
    }
    EXPECT_EQ(take_text(nr_page_shift()), R"({"from":2,"by":-1})");
    ASSERT_EQ(nr_follow_page_shift(), 1);
    for (int32_t p = 1; p < nr_n_pages(); ++p) {
      const auto dirty = take_strips(nr_dirty_strips(p));
      if (numbers) {
        EXPECT_LT(dirty.size(), 3u) << "page " << p;
      } else {
        EXPECT_TRUE(dirty.empty()) << "page " << p;
      }
    }
  }
}

TEST_F(EngineTest, CaretMovesAndSelections) {
  ASSERT_EQ(open_sample(2), 0);
  nr_set_caret(10);
  ASSERT_EQ(nr_caret_valid(), 1);
  nr_move(10, 0);
  EXPECT_EQ(nr_caret_off(), 10);
  EXPECT_EQ(take_text(nr_sel_rects()), "[]");
  nr_move(1, 1);
  EXPECT_EQ(nr_caret_off(), 11);
  EXPECT_EQ(nr_sel_start(), 10);
  EXPECT_NE(take_text(nr_sel_rects()), "[]");
  // Down goes to a lower line, up to a higher one again.
  nr_set_caret(10);
  const float top0 = nr_caret_top();
  nr_move(3, 0);
  const float top1 = nr_caret_top();
  EXPECT_GT(top1, top0);
  nr_move(2, 0);
  EXPECT_LT(nr_caret_top(), top1);
  // Line start and end.
  nr_set_caret(10);
  nr_move(5, 0);
  const int32_t end = nr_caret_off();
  nr_move(4, 1);
  EXPECT_EQ(nr_caret_off(), 0);
  EXPECT_EQ(nr_sel_start(), 0);
  EXPECT_GT(end, 10);
  // Home after a line's trailing blanks, which no line's range holds.
  for (std::string_view typed : {"abc def ", "abc def \t ", "abc def"}) {
    ASSERT_EQ(nr_new(), 0);
    Args args;
    const Arg text = args.add(typed);
    nr_insert(text.address, text.length);
    ASSERT_EQ(nr_caret_off(), static_cast<int32_t>(typed.size())) << typed;
    nr_move(4, 1);
    EXPECT_EQ(nr_caret_off(), 0) << typed;
    EXPECT_EQ(state().editor.anchor(), typed.size()) << typed;
  }
  ASSERT_EQ(open_sample(2), 0);
  // Document ends and select all.
  nr_move(7, 0);
  const int32_t last = nr_caret_off();
  nr_move(6, 1);
  EXPECT_EQ(nr_caret_off(), 0);
  nr_select_all();
  EXPECT_EQ(nr_sel_start(), 0);
  EXPECT_GE(nr_caret_off(), last);
  // A word under a point.
  nr_set_caret(0);
  const float y = nr_caret_top() + nr_caret_h() / 2;
  nr_select_word(0, 60.0f, y, 0);
  EXPECT_EQ(nr_sel_start(), 0);
  EXPECT_EQ(nr_caret_off(), 5); // "Sayfa"
  EXPECT_EQ(nr_hit_test(0, 60.0f, y), nr_hit_test(0, 60.0f, y));
  EXPECT_EQ(nr_hit_test(-1, 60.0f, y), 0) << "a negative page names no page";
  EXPECT_EQ(nr_hit_test(99, 60.0f, y), 0);
  EXPECT_EQ(nr_image_at(0, 0, 5), -1);
  EXPECT_EQ(nr_image_box(0), kEmptyResult);
  EXPECT_EQ(nr_url_at(0), kEmptyResult);
}

// Paragraphs of plain Times New Roman text, one line each.
std::string plain_xml(const std::vector<std::string>& paragraphs) {
  std::string text, elements;
  std::size_t off = 0;
  for (const auto& p : paragraphs) {
    const std::size_t len = engine_test::char_count(p) + 1;
    elements += "<paragraph><content startOffset=\"" + std::to_string(off) + "\" length=\"" +
                std::to_string(len) + "\"/></paragraph>";
    text += p + "\n";
    off += len;
  }
  return "<?xml version=\"1.0\"?><template format_id=\"1.8\"><content><![CDATA[" + text +
         "]]></content><properties><pageFormat/></properties><elements resolver=\"hvl-default\">" +
         elements +
         "</elements><styles><style name=\"hvl-default\" family=\"Times New Roman\" "
         "size=\"12\"/></styles></template>";
}

TEST_F(EngineTest, VerticalMovesKeepNoColumn) {
  const std::string line = "Uzun bir satır ki kısa satırın çok ötesine uzanır";
  ASSERT_EQ(open_xml(plain_xml({line, "ab", line})), 0);
  nr_set_caret(40);
  const float x0 = nr_caret_x();
  // The end of "ab": past the first line, its line feed and two letters.
  nr_set_caret(static_cast<int32_t>(engine_test::char_count(line)) + 3);
  const float short_end = nr_caret_x();
  ASSERT_LT(short_end + 50, x0);
  nr_set_caret(40);
  nr_move(3, 0);
  EXPECT_EQ(nr_caret_x(), short_end) << "on the short line";
  nr_move(3, 0);
  const float third = nr_caret_x();
  EXPECT_LT(third, short_end + 12) << "drifted to the short line's end";
  nr_move(2, 0);
  nr_move(2, 0);
  EXPECT_LT(nr_caret_x(), x0 - 50) << "no return to the first column";
}

TEST_F(EngineTest, RegionsSwitchAndBoundTheSelection) {
  ASSERT_EQ(open_sample(1), 0);
  EXPECT_EQ(nr_enter_region(1, -1), 1);
  EXPECT_EQ(nr_region(), 1);
  EXPECT_EQ(state().options.edit_region, udf_model::Region::Header);
  {
    Args args;
    const Arg a = args.add(std::string_view("Üst bilgi"));
    nr_insert(a.address, a.length);
  }
  nr_select_all();
  const auto& editor = state().editor;
  const auto bounds = editor.region_caret_bounds();
  ASSERT_TRUE(bounds.has_value());
  EXPECT_EQ(std::min(editor.anchor(), editor.head()), bounds->first);
  EXPECT_LE(std::max(editor.anchor(), editor.head()), bounds->second + 1);
  EXPECT_EQ(nr_exit_region(-1), 0);
  EXPECT_EQ(state().options.edit_region, udf_model::Region::Body);
  EXPECT_EQ(nr_enter_region(7, -1), 0);
}

TEST_F(EngineTest, FontCoverage) {
  ASSERT_EQ(open_sample(1), 0);
  const struct {
    int32_t code_point;
    int32_t covered;
  } cases[] = {{'A', 1}, {0x011F, 1}, {0xD800, 0}, {0x110000, 0}, {-1, 0}, {0x10FFFD, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(nr_font_covers(c.code_point), c.covered) << c.code_point;
  }
}

void insert_text(std::string_view text) {
  Args args;
  const Arg a = args.add(text);
  nr_insert(a.address, a.length);
}

// Every caret query of the kinds the page asks, over offsets and points
// spread through the document, each answer written out exactly.
std::vector<std::string> caret_answers(const layout::CaretIndex& index,
                                       const layout::LayoutResult& laid, std::size_t length) {
  std::vector<std::string> out;
  char buf[160];
  const auto put = [&](const char* what, std::size_t at, auto... v) {
    std::snprintf(buf, sizeof buf, what, at, v...);
    out.emplace_back(buf);
  };
  std::vector<std::size_t> offsets{0, 1, 10, 57, length / 3, length / 2, length - 1, length};
  for (const std::size_t o : offsets) {
    if (const auto c = index.caret(o)) {
      put("caret %zu: %zu %a %a %a %a", o, c->page, c->top, c->height, c->baseline, c->x);
    } else {
      put("caret %zu: none", o);
    }
    put("line %zu: %zu %zu", o, index.line_start(o), index.line_end(o));
    for (const bool down : {false, true}) {
      put("vertical %zu: %zu %zu", o, index.vertical_move(o, down, 120.0f),
          index.vertical_move(o, down, 400.0f));
    }
  }
  for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
    for (const auto& r : index.selection_rects(offsets[i], offsets[i + 1])) {
      put("selection %zu: %zu %a %a %a %a", offsets[i], r.page, r.x, r.y, r.w, r.h);
    }
  }
  for (std::size_t p = 0; p < laid.pages.size(); ++p) {
    for (const float y : {0.0f, 90.0f, 300.0f, laid.page_height - 80.0f, laid.page_height + 5.0f}) {
      for (const float x : {-5.0f, 80.0f, 250.0f, laid.page_width}) {
        put("hit %zu: %a %a %zu", p, x, y, index.hit_test(p, x, y));
      }
    }
  }
  return out;
}

// The layout and caret index the engine keeps are those of the edited
// document laid out afresh.
void expect_as_fresh(const char* what) {
  editor_wasm::EngineState& s = state();
  auto fonts = globals().fonts.take();
  const layout::LayoutResult full =
      layout::layout_document_with(s.editor.document(), **fonts, s.options);
  EXPECT_EQ(layout_test::dump_layout(s.layout), layout_test::dump_layout(full)) << what;
  const std::size_t length = s.editor.text_len();
  EXPECT_EQ(caret_answers(s.caret_index(), s.layout, length),
            caret_answers(full.caret_index(), full, length))
      << what;
}

// The open leaves the caret index to the first query; that index is the
// one a build at the open made, and a key typed before any query indexes
// the edited document as a layout from scratch does.
TEST_F(EngineTest, CaretIndexBuiltOnFirstUseAnswersAsABuildAtOpen) {
  for (const int pages : {1, 3}) {
    ASSERT_EQ(open_sample(pages), 0);
    editor_wasm::EngineState& s = state();
    EXPECT_EQ(s.caret_cache.page_count(), 0u) << "the open indexed the carets";
    const std::size_t length = s.editor.text_len();
    const auto at_open = caret_answers(s.layout.caret_index(), s.layout, length);
    ASSERT_GT(at_open.size(), 50u);
    EXPECT_EQ(caret_answers(s.caret_index(), s.layout, length), at_open) << pages;
    ASSERT_EQ(nr_caret_valid(), 1);
    EXPECT_EQ(s.caret_cache.page_count(), s.layout.pages.size());
  }
  for (const int pages : {1, 3}) {
    ASSERT_EQ(open_sample(pages), 0);
    nr_set_caret(40);
    insert_text("x");
    editor_wasm::EngineState& s = state();
    auto fonts = globals().fonts.take();
    const layout::LayoutResult full =
        layout::layout_document_with(s.editor.document(), **fonts, s.options);
    const std::size_t length = s.editor.text_len();
    EXPECT_EQ(s.layout.pages.size(), full.pages.size()) << pages;
    EXPECT_EQ(caret_answers(s.caret_index(), s.layout, length),
              caret_answers(full.caret_index(), full, length))
        << pages;
    EXPECT_EQ(nr_caret_off(), 41);
  }
}

// The open lays out the pages of the first screen; the first paint's exports
// read them as they are, and every other export, or the page's own call,
// lays out the rest first: the layout and every caret answer are then those
// of a whole layout at the open. A footer with the page total opens whole.
TEST_F(EngineTest, OpenLaysOutTheFirstScreenAndEveryOtherQueryTheWholeDocument) {
  const auto head = [] {
    auto cell = globals().state.take_head();
    return (*cell)->layout_is_head();
  };
  const std::string long_doc = engine_test::flowing_content_xml(12);
  // The first paint's calls leave the head as it is.
  ASSERT_EQ(open_xml(long_doc), 0);
  ASSERT_TRUE(head());
  const int32_t head_pages = nr_n_pages();
  EXPECT_GE(head_pages, 2);
  EXPECT_LT(head_pages, 12);
  nr_set_scale(1.5f);
  nr_invalidate();
  EXPECT_GT(nr_page_h_pt(), 800.0f);
  EXPECT_GT(nr_margin_left_pt(), 0.0f);
  EXPECT_EQ(nr_is_dirty(), 0);
  take_text(nr_page_format());
  const auto first_strips = take_strips(nr_dirty_strips(0));
  EXPECT_FALSE(first_strips.empty());
  EXPECT_FALSE(take_bytes(nr_render_strip(head_pages - 1, 0)).empty());
  EXPECT_EQ(take_text(nr_sel_rects()), "[]"); // a caret alone: nothing to read of the pages
  EXPECT_TRUE(head());
  // The rest keeps the head pages' strip records: nothing of page 1 is dirty.
  const int32_t pages = nr_layout_rest();
  EXPECT_FALSE(head());
  EXPECT_GT(pages, head_pages);
  EXPECT_EQ(nr_n_pages(), pages);
  EXPECT_TRUE(take_strips(nr_dirty_strips(0)).empty());
  EXPECT_FALSE(take_strips(nr_dirty_strips(head_pages)).empty());
  expect_as_fresh("the page's call");

  // Any other query before the rest lays it out first.
  const struct {
    const char* name;
    void (*query)();
  } queries[] = {
      {"caret", [] { EXPECT_EQ(nr_caret_valid(), 1); }},
      {"caret page", [] { nr_caret_page(); }},
      {"a strip past the head", [] { take_bytes(nr_render_strip(8, 0)); }},
      {"save", [] { EXPECT_FALSE(take_bytes(nr_save()).empty()); }},
      {"selection",
       [] {
         nr_set_selection(10, 60);
         take_text(nr_sel_rects());
       }},
      {"search",
       [] {
         Args args;
         const Arg word = args.add(std::string_view("tanıklar"));
         EXPECT_GT(nr_search_set(word.address, word.length, 0), 0);
       }},
      {"a point on a page", [] { nr_hit_test(0, 100.0f, 200.0f); }},
  };
  for (const auto& q : queries) {
    ASSERT_EQ(open_xml(long_doc), 0);
    ASSERT_TRUE(head()) << q.name;
    q.query();
    EXPECT_FALSE(head()) << q.name;
    expect_as_fresh(q.name);
  }
  // A key before the rest is laid out on the whole document.
  ASSERT_EQ(open_xml(long_doc), 0);
  nr_set_caret(40);
  insert_text("x");
  EXPECT_FALSE(head());
  expect_as_fresh("a key");
  EXPECT_EQ(nr_caret_off(), 41);

  // A table that runs over many pages ends the head where its pages are
  // full: the rows after them are not laid out before the first paint, and
  // the head's pages are those of the whole layout, strip for strip.
  {
    // A font set that no earlier layout asked anything of.
    add_sample_fonts();
    ASSERT_EQ(nr_build_fonts(), 1);
    ASSERT_EQ(open_xml(engine_test::long_table_xml(600)), 0);
    ASSERT_TRUE(head());
    const int32_t shown = nr_n_pages();
    EXPECT_GE(shown, 2);
    std::vector<std::string> head_dumps;
    {
      auto cell = globals().state.take_head();
      for (const layout::Page& page : (*cell)->layout.pages) {
        layout::LayoutResult one = (*cell)->layout;
        one.pages = {page};
        head_dumps.push_back(layout_test::dump_layout(one));
      }
    }
    for (int32_t p = 0; p < shown; ++p) {
      EXPECT_FALSE(take_strips(nr_dirty_strips(p)).empty());
    }
    const auto late_rows_laid_out = [] {
      auto fonts = globals().fonts.take();
      return (*fonts)->may_change("Courier New");
    };
    EXPECT_FALSE(late_rows_laid_out());
    const int32_t pages = nr_layout_rest();
    EXPECT_TRUE(late_rows_laid_out());
    EXPECT_GT(pages, shown + 10);
    editor_wasm::EngineState& s = state();
    for (int32_t p = 0; p < shown; ++p) {
      layout::LayoutResult one = s.layout;
      one.pages = {s.layout.pages[static_cast<std::size_t>(p)]};
      EXPECT_EQ(layout_test::dump_layout(one), head_dumps[static_cast<std::size_t>(p)]) << p;
      EXPECT_TRUE(take_strips(nr_dirty_strips(p)).empty()) << "page " << p << " drawn again";
    }
    expect_as_fresh("a long table");
  }

  // Every page shows "n / last": the head alone cannot be exact.
  const std::string with_total = engine_test::with_page_total(long_doc);
  ASSERT_FALSE(with_total.empty());
  ASSERT_EQ(open_xml(with_total), 0);
  EXPECT_FALSE(head());
  EXPECT_GT(nr_n_pages(), head_pages);
  expect_as_fresh("page total");
}

// A key in a long document lays out the pages about the edit alone: the
// page count the front end knows, the caret and the strips of those pages
// are answered from them (and are what the whole layout gives), the pages
// further on wait for the page's call after the frame or for any export that
// reads more, and the layout is then that of the edited document laid out
// afresh, with nothing of the pages already shown left dirty.
TEST_F(EngineTest, AKeyInALongDocumentLaysOutThePagesAboutItFirst) {
  const std::string long_doc = engine_test::flowing_content_xml(80);
  const auto waits = [] { return nr_layout_pending() == 1; };
  // Enter near the start of `xml` shows the pages about it first; once the
  // rest is in, the layout is the whole layout's.
  const auto enter_waits_then_whole = [&](const std::string& xml, const char* what) {
    ASSERT_EQ(open_xml(xml), 0);
    nr_layout_rest();
    nr_set_caret(300);
    nr_enter();
    EXPECT_TRUE(waits()) << what << ": the key laid the whole document out";
    nr_layout_rest();
    expect_as_fresh(what);
  };
  const struct {
    const char* name;
    int32_t caret;
    void (*key)();
    bool moves_lines; // every line after it
  } keys[] = {
      {"Enter near the start", 300, [] { nr_enter(); }, true},
      {"Backspace near the start", 300, [] { nr_backspace(); }, false},
      {"a typed key in the middle", 0, [] { insert_text("x"); }, false},
      // As the page types a space: the list and link checks find nothing.
      {"a space", 0,
       [] {
         insert_text(" ");
         EXPECT_EQ(nr_autocorrect_list(), 0);
         EXPECT_EQ(nr_autolink(), 0);
       },
       false},
      {"Enter in the middle", 0, [] { nr_enter(); }, true},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(open_xml(long_doc), 0);
    const int32_t pages = nr_layout_rest();
    ASSERT_GE(pages, 70);
    nr_set_scale(1.0f);
    const int32_t caret =
        k.caret != 0 ? k.caret : static_cast<int32_t>(state().editor.text_len() / 2);
    nr_set_caret(caret);
    for (int32_t p = 0; p < pages; ++p) {
      take_strips(nr_dirty_strips(p));
    }
    k.key();
    ASSERT_TRUE(waits());
    EXPECT_EQ(nr_n_pages(), pages);
    ASSERT_EQ(nr_caret_valid(), 1);
    const int32_t page = nr_caret_page();
    const float caret_at[] = {nr_caret_x(), nr_caret_top(), nr_caret_h()};
    EXPECT_FALSE(take_strips(nr_dirty_strips(page)).empty());
    const std::vector<uint8_t> strip = take_bytes(nr_render_strip(page, 0));
    // The front end draws what it shows of the pages laid out.
    const auto shown = [] {
      auto cell = globals().state.take_head();
      return static_cast<int32_t>((*cell)->layout.pages.size());
    }();
    EXPECT_GT(shown, page);
    for (int32_t p = 0; p < shown; ++p) {
      take_strips(nr_dirty_strips(p));
    }
    EXPECT_EQ(take_text(nr_sel_rects()), "[]");
    EXPECT_TRUE(waits()) << "a query of the shown pages laid out the rest";

    const int32_t whole = nr_layout_rest();
    EXPECT_FALSE(waits());
    editor_wasm::EngineState& s = state();
    {
      auto fonts = globals().fonts.take();
      const layout::LayoutResult full =
          layout::layout_document_with(s.editor.document(), **fonts, s.options);
      EXPECT_EQ(whole, static_cast<int32_t>(full.pages.size()));
      EXPECT_EQ(layout_test::dump_layout(s.layout), layout_test::dump_layout(full));
      const std::size_t length = s.editor.text_len();
      EXPECT_EQ(caret_answers(s.caret_index(), s.layout, length),
                caret_answers(full.caret_index(), full, length));
    }
    EXPECT_EQ(nr_caret_page(), page);
    const float caret_now[] = {nr_caret_x(), nr_caret_top(), nr_caret_h()};
    EXPECT_EQ(std::memcmp(caret_at, caret_now, sizeof caret_at), 0);
    EXPECT_EQ(take_bytes(nr_render_strip(page, 0)), strip);
    for (int32_t p = 0; p < shown; ++p) {
      EXPECT_TRUE(take_strips(nr_dirty_strips(p)).empty()) << "page " << p << " shown as it is";
    }
    // Running text: every page after the edit's moved a line.
    EXPECT_EQ(take_strips(nr_dirty_strips(whole - 2)).empty(), !k.moves_lines);
  }

  // Enter before a space in a table's second column: the caret stands on the
  // new line, at the space, and is answered from the pages about the key
  // (the line once lost the space to the cell before, and the caret's
  // lookup laid the whole document out).
  {
    const std::string with_table = engine_test::with_table_first(long_doc);
    ASSERT_FALSE(with_table.empty());
    ASSERT_EQ(open_xml(with_table), 0);
    nr_layout_rest();
    nr_set_caret(11);
    const float before[] = {nr_caret_x(), nr_caret_top()};
    nr_enter();
    ASSERT_TRUE(waits());
    ASSERT_EQ(nr_caret_valid(), 1);
    EXPECT_EQ(nr_caret_page(), 0);
    const float caret_at[] = {nr_caret_x(), nr_caret_top(), nr_caret_h()};
    EXPECT_TRUE(waits()) << "the caret was looked up in a whole layout";
    EXPECT_GT(caret_at[1], before[1]);
    EXPECT_LT(caret_at[0], before[0]);
    nr_layout_rest();
    const float caret_now[] = {nr_caret_x(), nr_caret_top(), nr_caret_h()};
    EXPECT_EQ(std::memcmp(caret_at, caret_now, sizeof caret_at), 0);
    editor_wasm::EngineState& s = state();
    auto fonts = globals().fonts.take();
    const layout::LayoutResult full =
        layout::layout_document_with(s.editor.document(), **fonts, s.options);
    EXPECT_EQ(layout_test::dump_layout(s.layout), layout_test::dump_layout(full));
  }

  // Named styles the document never applies leave a key's road as it is:
  // the pages about the key first.
  {
    std::string styled = long_doc;
    const std::string styles = "<styles>";
    styled.insert(styled.find(styles) + styles.size(),
                  "<style name=\"Başlık\" family=\"Arial\" size=\"16\" bold=\"true\"/>"
                  "<style name=\"default\"/>");
    enter_waits_then_whole(styled, "named styles no element takes");
    EXPECT_GE(state().editor.document().styles.size(), 3u);

    // Applying one of them by hand makes the copy they are written into,
    // which keys after it bring up to each edit.
    const auto keys_then_whole = [&](const char* what) {
      for (const char* typed : {"x", "\n", "y", "\b", "\b"}) {
        if (typed[0] == '\n') {
          nr_enter();
        } else if (typed[0] == '\b') {
          nr_backspace();
        } else {
          insert_text(typed);
        }
        EXPECT_TRUE(waits()) << what << ": the key laid the whole document out";
        nr_layout_rest();
      }
      editor_wasm::EngineState& s = state();
      const udf_model::Document& doc = s.editor.document();
      EXPECT_TRUE(layout::styles_change_elements(doc.elements, doc.styles, doc.resolver)) << what;
      auto fonts = globals().fonts.take();
      EXPECT_EQ(layout_test::dump_layout(s.layout),
                layout_test::dump_layout(layout::layout_document_with(doc, **fonts, s.options)))
          << what;
    };
    nr_set_caret(300);
    {
      Args args;
      const Arg name = args.add(std::string_view("Başlık"));
      nr_apply_style(name.address, name.length);
    }
    nr_layout_rest();
    keys_then_whole("a style applied by hand");

    // Applied to every seventh paragraph (the caret's among them): the pages
    // about the key still come first.
    styled = engine_test::with_style_applied(styled);
    ASSERT_FALSE(styled.empty());
    enter_waits_then_whole(styled, "an applied named style");
    keys_then_whole("an applied named style");
  }

  // A key in a table that runs over many pages lays out the rows of the
  // pages about it first, the rest of the table after the frame.
  {
    ASSERT_EQ(open_xml(engine_test::long_table_xml(2000)), 0);
    const int32_t pages = nr_layout_rest();
    ASSERT_GE(pages, 70);
    nr_set_scale(1.0f);
    nr_set_caret(20); // in the first row under the header
    for (int32_t p = 0; p < pages; ++p) {
      take_strips(nr_dirty_strips(p));
    }
    nr_enter();
    ASSERT_TRUE(waits()) << "the key laid the whole table out";
    ASSERT_EQ(nr_caret_valid(), 1);
    EXPECT_EQ(nr_caret_page(), 0);
    const float caret_at[] = {nr_caret_x(), nr_caret_top(), nr_caret_h()};
    const auto shown = [] {
      auto cell = globals().state.take_head();
      return static_cast<int32_t>((*cell)->layout.pages.size());
    }();
    EXPECT_LT(shown, pages / 2);
    std::vector<std::vector<uint8_t>> strips;
    for (int32_t p = 0; p < shown; ++p) {
      take_strips(nr_dirty_strips(p));
      strips.push_back(take_bytes(nr_render_strip(p, 0)));
    }
    EXPECT_TRUE(waits());
    nr_layout_rest();
    EXPECT_FALSE(waits());
    editor_wasm::EngineState& s = state();
    {
      auto fonts = globals().fonts.take();
      const layout::LayoutResult full =
          layout::layout_document_with(s.editor.document(), **fonts, s.options);
      EXPECT_EQ(layout_test::dump_layout(s.layout), layout_test::dump_layout(full));
      const std::size_t length = s.editor.text_len();
      EXPECT_EQ(caret_answers(s.caret_index(), s.layout, length),
                caret_answers(full.caret_index(), full, length));
    }
    const float caret_now[] = {nr_caret_x(), nr_caret_top(), nr_caret_h()};
    EXPECT_EQ(std::memcmp(caret_at, caret_now, sizeof caret_at), 0);
    for (int32_t p = 0; p < shown; ++p) {
      EXPECT_TRUE(take_strips(nr_dirty_strips(p)).empty()) << "page " << p << " shown as it is";
      EXPECT_EQ(take_bytes(nr_render_strip(p, 0)), strips[static_cast<std::size_t>(p)]) << p;
    }
  }

  // Enter in a long numbered list gives every later item a new number: the
  // pages about it still come first.
  enter_waits_then_whole(engine_test::as_numbered_list(long_doc), "a long numbered list");
  EXPECT_TRUE(state().editor.document().elements[20].paragraph()->style.numbered);

  // Page numbers that show the total ("n / last") show the last layout's on
  // the pages about the key until the rest is in.
  {
    const std::string with_total = engine_test::with_page_total(long_doc);
    ASSERT_FALSE(with_total.empty());
    enter_waits_then_whole(with_total, "page total");
  }

  // Anything that reads more than the shown pages lays the rest out first.
  const struct {
    const char* name;
    void (*query)();
    bool waits_after; // a key shows the pages about itself first in turn
  } queries[] = {
      {"another key", [] { insert_text("y"); }, true},
      {"a page further on", [] { take_bytes(nr_render_strip(60, 0)); }, false},
      {"a selection",
       [] {
         nr_set_selection(10, 4000);
         take_text(nr_sel_rects());
       },
       false},
      {"save", [] { EXPECT_FALSE(take_bytes(nr_save()).empty()); }, false},
      {"a point on a page", [] { nr_hit_test(2, 100.0f, 200.0f); }, false},
  };
  for (const auto& q : queries) {
    SCOPED_TRACE(q.name);
    ASSERT_EQ(open_xml(long_doc), 0);
    nr_layout_rest();
    nr_set_caret(300);
    nr_enter();
    ASSERT_TRUE(waits());
    q.query();
    EXPECT_EQ(waits(), q.waits_after);
    nr_layout_rest();
    editor_wasm::EngineState& s = state();
    auto fonts = globals().fonts.take();
    const layout::LayoutResult full =
        layout::layout_document_with(s.editor.document(), **fonts, s.options);
    EXPECT_EQ(layout_test::dump_layout(s.layout), layout_test::dump_layout(full));
  }
}

// A save is written while the user goes on: marking saved with the
// generation read beside the bytes clears the dirty flag only while nothing
// changed since, undo and a reopened document included.
TEST_F(EngineTest, MarkSavedAtTakesOnlyTheGenerationTheBytesHold) {
  ASSERT_EQ(open_sample(1), 0);
  insert_text("a");
  take_bytes(nr_save());
  const int32_t written = nr_edit_generation();
  EXPECT_EQ(nr_edit_generation(), written) << "saving changes no generation";
  insert_text("b"); // typed while the host writes
  EXPECT_EQ(nr_mark_saved_at(written), 0);
  EXPECT_EQ(nr_is_dirty(), 1);
  const int32_t now = nr_edit_generation();
  EXPECT_EQ(nr_mark_saved_at(now), 1);
  EXPECT_EQ(nr_is_dirty(), 0);

  // Undoing back to text that was saved earlier still counts as a change.
  nr_undo();
  EXPECT_EQ(nr_mark_saved_at(now), 0);
  EXPECT_EQ(nr_is_dirty(), 1);

  // A document opened in its place never answers to the old numbers.
  const int32_t before_open = nr_edit_generation();
  ASSERT_EQ(nr_new(), 0);
  insert_text("c");
  EXPECT_NE(nr_edit_generation(), before_open);
  EXPECT_EQ(nr_mark_saved_at(before_open), 0);
  EXPECT_EQ(nr_is_dirty(), 1);

  // Edits of every family move it on.
  const struct {
    const char* name;
    void (*edit)();
  } edits[] = {
      {"typing", [] { insert_text("d"); }},
      {"typing on", [] { insert_text("e"); }},
      {"backspace", [] { nr_backspace(); }},
      {"bold over a selection",
       [] {
         nr_set_selection(0, 2);
         nr_format(0);
       }},
      {"page format", [] { nr_set_page(1, 0, 10, 20, 30, 40, 5, 6); }},
      {"header", [] { nr_enter_region(1, -1); }},
      {"undo", [] { nr_undo(); }},
      {"redo", [] { nr_redo(); }},
  };
  for (const auto& e : edits) {
    const int32_t g = nr_edit_generation();
    e.edit();
    EXPECT_NE(nr_edit_generation(), g) << e.name;
    EXPECT_EQ(nr_mark_saved_at(g), 0) << e.name;
  }
}

// An opened document with a header starts with its caret in the body: the
// first letter typed goes there, and region and caret style agree.
TEST_F(EngineTest, OpeningAHeaderDocumentPutsTheCaretInTheBody) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><template format_id=\"1.8\"><content><![CDATA["
      "Başlık\nGövde\n]]></content><properties><pageFormat mediaSizeName=\"1\"/></properties>"
      "<elements resolver=\"hvl-default\"><header><paragraph><content startOffset=\"0\" "
      "length=\"7\" bold=\"true\" size=\"16\"/></paragraph></header><paragraph><content "
      "startOffset=\"7\" length=\"6\" size=\"12\"/></paragraph></elements><styles><style "
      "name=\"hvl-default\" family=\"Times New Roman\" size=\"12\"/></styles></template>";
  ASSERT_EQ(open_xml(xml), 0);
  EXPECT_EQ(nr_region(), 0);
  EXPECT_EQ(nr_caret_off(), 7);
  EXPECT_EQ(nr_state_bold(), 0);
  EXPECT_EQ(nr_state_font_size(), 12.0f);
  insert_text("X");
  EXPECT_EQ(state().editor.document().text, "Başlık\nXGövde\n");
}

TEST_F(EngineTest, SaveRoundTripsAndKeepsDirty) {
  ASSERT_EQ(open_sample(2), 0);
  {
    Args args;
    const Arg a = args.add(std::string_view("ek"));
    nr_insert(a.address, a.length);
  }
  ASSERT_EQ(nr_is_dirty(), 1);
  const auto saved = take_bytes(nr_save());
  const auto fast = take_bytes(nr_save_fast());
  // Opened from a bare content.xml, so saved bare again.
  ASSERT_GT(saved.size(), 4u);
  EXPECT_EQ(saved[0], '<');
  EXPECT_EQ(nr_is_dirty(), 1);
  nr_mark_saved();
  EXPECT_EQ(nr_is_dirty(), 0);
  const std::string text = state().editor.document().text;
  for (const auto* bytes : {&saved, &fast}) {
    Args args;
    const Arg a = args.add(*bytes);
    ASSERT_EQ(nr_open(a.address, a.length), 0);
    EXPECT_EQ(state().editor.document().text, text);
  }
  EXPECT_EQ(take_text(nr_document_families()),
            R"(["Times New Roman","Arial","Calibri","Cambria","Courier New"])");
}

TEST_F(EngineTest, ImagesUnderThePointer) {
  ASSERT_EQ(nr_new(), 0);
  {
    auto fonts = globals().fonts.take();
    auto cell = globals().state.take();
    // A 1 x 1 PNG shown 100 x 50 points.
    (*cell)->editor.insert_image_exact("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP"
                                       "8z8AAAAMBAQAY3Y2wAAAAAElFTkSuQmCC",
                                       100.0f, 50.0f);
    editor_wasm::relayout(**cell, **fonts);
  }
  const std::string box = take_text(nr_image_box(0));
  ASSERT_FALSE(box.empty());
  const auto& objects = state().layout.pages[0].objects;
  ASSERT_EQ(objects.size(), 1u);
  const auto& o = objects[0];
  editor_wasm::JsonWriter want;
  want.begin_object().key("x").fixed(o.x, 2).key("y").fixed(o.y, 2).key("w").fixed(o.w, 2);
  want.key("h").fixed(o.h, 2).key("page").integer(0).end_object();
  EXPECT_EQ(box, want.text());
  const struct {
    float x, y;
    int32_t page;
    int32_t found;
  } cases[] = {
      {o.x + o.w, o.y + o.h / 2, 0, 0}, // right edge
      {o.x, o.y, 0, 0},                 // top left corner
      {o.x + o.w + 0.01f, o.y, 0, -1},  // just outside
      {o.x + 1, o.y + 1, -3, 0},        // a negative page counts as 0
      {o.x + 1, o.y + 1, 1, -1},        // no such page
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nr_image_at(c.x, c.y, c.page), c.found) << c.x << "," << c.y << " p" << c.page;
  }
  EXPECT_EQ(take_text(nr_image_box(-1)), box); // a negative offset counts as 0
}

// A barcode is a picture placement too: found under the pointer, with its box.
TEST_F(EngineTest, BarcodesUnderThePointer) {
  ASSERT_EQ(nr_new(), 0);
  {
    auto fonts = globals().fonts.take();
    auto cell = globals().state.take();
    (*cell)->editor.insert_barcode("NR-42");
    editor_wasm::relayout(**cell, **fonts);
  }
  const auto& objects = state().layout.pages[0].objects;
  ASSERT_EQ(objects.size(), 1u);
  const auto& o = objects[0];
  ASSERT_TRUE(o.barcode.has_value());
  EXPECT_EQ(nr_image_at(o.x + o.w / 2, o.y + o.h / 2, 0), 0);
  editor_wasm::JsonWriter want;
  want.begin_object().key("x").fixed(o.x, 2).key("y").fixed(o.y, 2).key("w").fixed(o.w, 2);
  want.key("h").fixed(o.h, 2).key("page").integer(0).end_object();
  EXPECT_EQ(take_text(nr_image_box(0)), want.text());
}

TEST(JsonWriter, EscapesEveryTextItWrites) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"düz", "\"düz\""},
      {"C:\\yol\\dosya", R"("C:\\yol\\dosya")"},
      {"\"tırnak\"", R"("\"tırnak\"")"},
      {std::string("a\nb\tc\rd\x01\x1f", 9), R"("a\nb\tc\rd\u0001\u001f")"},
      {"\xff", "\"\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(editor_wasm::JsonWriter::quote(c.in), c.out);
  }
  editor_wasm::JsonWriter w;
  w.begin_object().key("a").begin_array().fixed(1.0, 2).fixed(std::nan(""), 1).integer(-3);
  w.end_array().key("b").boolean(true).end_object();
  EXPECT_EQ(w.text(), R"({"a":[1.00,0.0,-3],"b":true})");
}

} // namespace
