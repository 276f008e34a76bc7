// The editing and structural exports called in process: the nothing values
// before fonts and documents, then format codes, clamps, the clipboard and
// the paste fragment, tab stops, undo groups, tables, styles, page numbers,
// QR Codes, lists and search, each through the exported functions.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "editor-wasm/edit_exports.h"
#include "editor-wasm/exports.h"
#include "editor-wasm/formula_text.h"
#include "editor-wasm/state.h"
#include "editor-wasm/structure_text.h"
#include "editor-wasm/tests/engine_calls.h"
#include "editor-wasm/tests/sample_doc.h"

namespace {

using editor_wasm::kEmptyResult;

// Several exports take NaN for a float that is not given or is to be left alone; the tests pass
// this constant in those places.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using engine_calls::Args;
using Arg = engine_calls::Args::Held;

// Reads a text result and gives its buffer back. The address is in the high 32 bits and the length
// in the low 32. The bytes are copied before nr_free, since the span points into the buffer being
// freed. Use it once per result: a second call would read and free the same buffer again.
std::string take_text(uint64_t packed) {
  const auto address = static_cast<uint32_t>(packed >> 32);
  const auto length = static_cast<uint32_t>(packed);
  const auto span = editor_wasm::memory_span(address, length);
  std::string out(span.begin(), span.end());
  nr_free(address, static_cast<int32_t>(length));
  return out;
}

// Inserts the text through the export, as a keystroke would. args owns the bytes that the address
// refers to, so it has to live until nr_insert has returned.
void type(std::string_view text) {
  Args args;
  const Arg a = args.add(text);
  nr_insert(a.address, a.length);
}

// The returned reference outlives the cell, which gives the state back on return, so the next
// export can take it. A document must be open, as the pointer is not checked. Ask again after
// nr_new instead of keeping the reference.
editor_core::Editor& editor() {
  // Tests read the state between calls, never during one.
  auto cell = editor_wasm::globals().state.take();
  return (*cell)->editor;
}

// Reads the runs between two offsets by selecting them for a moment. Anchor and head are saved as
// such, not as start and end, so that a backward selection comes back with its direction.
std::vector<editor_core::RunSeg> runs_of(editor_core::Offset a, editor_core::Offset b) {
  editor_core::Editor& e = editor();
  const auto saved = std::pair(e.anchor(), e.head());
  e.set_selection(a, b);
  auto runs = e.selected_runs();
  e.set_selection(saved.first, saved.second);
  return runs;
}

// Runs first: no font set exists yet.
TEST(EditExportsBefore, NothingValuesWithoutFontsOrDocument) {
  // Initialises the engine without fonts or a document. The exports below must then answer with
  // their fallback values, which differ by type: 0, -1, -2, an empty result or an empty JSON text.
  nr_init();
  EXPECT_EQ(nr_can_undo(), 0);
  EXPECT_EQ(nr_state_bold(), 0);
  EXPECT_EQ(nr_state_font_size(), -1.0f);
  EXPECT_EQ(nr_state_font_family(), kEmptyResult);
  EXPECT_EQ(take_text(nr_para_state()), "{}");
  EXPECT_EQ(take_text(nr_style_names()), "[]");
  EXPECT_EQ(take_text(nr_style_attrs(0, 0)), "{}");
  EXPECT_EQ(take_text(nr_search_rects()), "[]");
  EXPECT_EQ(nr_copy(), kEmptyResult);
  EXPECT_EQ(nr_copy_format(), kEmptyResult);
  EXPECT_EQ(nr_text_list_code(), kEmptyResult);
  EXPECT_EQ(nr_page_number_state(), kEmptyResult);
  EXPECT_EQ(nr_table_state(), -2.0f);
  EXPECT_EQ(nr_search_current(), -1);
  EXPECT_EQ(nr_search_next(), -1);
  EXPECT_EQ(nr_formula_size(0), 12.0f);
  EXPECT_EQ(nr_merge_cells(), 0);
  EXPECT_EQ(nr_barcode_preview(0, 0), kEmptyResult); // no font set
  // These three return nothing to compare. The check is that they come back at all without a
  // document.
  nr_format(0);
  nr_undo_group(1);
  nr_paste_fragment(1, 0, 0, 0);
}

// The fonts are built once for the whole suite and a new document is opened for each test.
// Whatever lives outside the document, such as the formula settings, carries over from one test to
// the next and has to be put back by the test that changes it.
class EditExports : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    for (const auto& face : engine_test::kFaces) {
      Args args;
      const Arg family = args.add(std::string_view(face.family));
      const Arg file = args.add(engine_test::read_file(face.path));
      // Family name and file contents are both held by args, which lasts for one pass of the loop.
      nr_add_font(family.address, family.length, face.bold, face.italic, file.address, file.length);
    }
    // Without a font set nothing can be laid out, so a failure here stops the setup.
    ASSERT_EQ(nr_build_fonts(), 1);
  }
  void SetUp() override { ASSERT_EQ(nr_new(), 0); }
};

// Characters XML 1.0 cannot hold never reach the text, whichever export
// brings them, and what is saved stays well-formed.
TEST_F(EditExports, ControlCharactersStayOutOfTheText) {
  // The literal is split because a hex escape takes as many hex digits as follow: "\x01b" would be
  // the single character 0x1B. The length 4 is given explicitly and counts a, 0x01, b and 0x0B.
  type(std::string_view("a\x01"
                        "b\x0B",
                        4));
  Args args;
  const Arg t = args.add(std::string_view("\x02p\x1Fq"));
  // Of the four characters p and q remain, so the text is now "abpq". The replacement below loses
  // its 0x03 in the same way and turns p into r, giving "abrq".
  nr_paste(0, t.address, t.length, 0);
  const Arg query = args.add(std::string_view("p"));
  const Arg with = args.add(std::string_view("\x03r"));
  nr_search_set(query.address, query.length, 1);
  nr_replace_all(with.address, with.length);
  EXPECT_EQ(editor().document().text, "abrq\n");
}

TEST_F(EditExports, FormatCodesOnASelection) {
  type("abcdef");
  nr_set_selection(0, 3);
  nr_format(0); // "abc" bold
  // The selection is now half bold, and the state export reports a mixed selection as 0.
  nr_set_selection(0, 6);
  EXPECT_EQ(nr_state_bold(), 0);
  nr_format(0); // partly bold: all bold
  EXPECT_EQ(nr_state_bold(), 1);
  // With the whole selection bold, the same code turns it off. Bold is thus decided for the
  // selection as a whole.
  nr_format(0);
  EXPECT_EQ(nr_state_bold(), 0);

  nr_set_selection(0, 3);
  // Strikethrough works run by run. After this "abc" is struck through; the second call, over all
  // six characters, takes it off "abc" and puts it on "def".
  nr_format(3);
  nr_set_selection(0, 6);
  nr_format(3); // each run flipped on its own
  EXPECT_FALSE(runs_of(0, 3).at(0).style.strikethrough);
  EXPECT_TRUE(runs_of(3, 6).at(0).style.strikethrough);

  nr_format(5);
  EXPECT_EQ(nr_state_sup(), 1);
  nr_format(4); // superscript becomes subscript only
  EXPECT_EQ(nr_state_sub(), 1);
  EXPECT_EQ(nr_state_sup(), 0);

  // Code 12 sets the alignment that is reported as 2.
  nr_format(12);
  EXPECT_EQ(nr_state_alignment(), 2);
  // Counting the undo steps shows that an unknown code does not even leave an empty step behind.
  const std::size_t steps = editor().undo_history().size();
  nr_format(99); // unknown code: nothing
  EXPECT_EQ(editor().undo_history().size(), steps);
}

TEST_F(EditExports, CollapsedBoldTakesNoStepAndStylesTheNextText) {
  type("ab");
  const std::size_t steps = editor().undo_history().size();
  // Nothing is selected, so there is no text to change. The bold is kept for the next insertion:
  // "cd" gets it, while "ab" before it stays as it was.
  nr_format(0);
  EXPECT_EQ(editor().undo_history().size(), steps);
  type("cd");
  EXPECT_TRUE(runs_of(2, 4).at(0).style.bold);
  EXPECT_FALSE(runs_of(0, 2).at(0).style.bold);
}

TEST_F(EditExports, SizesAndColours) {
  type("metin");
  nr_set_selection(0, 5);
  // Sizes are held between 4 and 96: 200 becomes 96, and 12 less 10 would be 2 but becomes 4.
  nr_font_size(200.0f);
  EXPECT_EQ(nr_state_font_size(), 96.0f);
  nr_font_size(12.0f);
  nr_font_size_delta(-10.0f);
  EXPECT_EQ(nr_state_font_size(), 4.0f);
  nr_font_size(kNaN); // ignored
  EXPECT_EQ(nr_state_font_size(), 4.0f);

  nr_char_color(0x123456, 0x654321);
  // -1 leaves the foreground from the call before in place. 0x7FFFFF00 is cut to its low 24 bits,
  // 0xFFFF00, for the background.
  nr_char_color(-1, 0x7FFFFF00); // background only, low 24 bits
  const auto style = runs_of(0, 5).at(0).style;
  EXPECT_EQ(style.foreground.rgb, 0x123456u);
  EXPECT_EQ(style.background.rgb, 0xFFFF00u);

  Args args;
  const Arg family = args.add(std::string_view("Arial"));
  nr_font_family(family.address, family.length);
  EXPECT_EQ(take_text(nr_state_font_family()), "Arial");
}

TEST_F(EditExports, FormatPainter) {
  type("kaynak hedef");
  nr_set_selection(0, 6);
  nr_format(1);
  // The format is taken from the caret, here inside the italic word; no selection is needed for
  // copying it.
  nr_set_caret(2);
  // take_text is used also to free the result; its contents do not matter beyond not being empty.
  EXPECT_NE(take_text(nr_copy_format()), "");
  nr_set_selection(7, 12);
  nr_apply_format();
  EXPECT_TRUE(runs_of(7, 12).at(0).style.italic);
}

TEST_F(EditExports, CopyAndPaste) {
  type("bir iki");
  nr_set_caret(3);
  EXPECT_EQ(nr_copy(), kEmptyResult); // collapsed: nothing copied
  nr_set_selection(0, 3);
  // Bold makes the two kinds of paste distinguishable: it survives if the engine's own copy is
  // used and could not come from plain text.
  nr_format(0);
  EXPECT_EQ(take_text(nr_copy()), "bir");
  nr_set_caret(3);
  EXPECT_EQ(nr_copy(), kEmptyResult); // the earlier copy stays

  // The same text: the engine's blocks (bold kept) are pasted.
  nr_set_caret(7);
  {
    Args args;
    const Arg t = args.add(std::string_view("bir"));
    // The text handed in equals the text last copied, so the engine's formatted copy is used. The
    // caret is at 7, behind "bir iki", which puts the pasted word at 7 to 10.
    nr_paste(1, t.address, t.length, 0);
  }
  EXPECT_EQ(editor().document().text.substr(0, 10), "bir ikibir");
  EXPECT_TRUE(runs_of(7, 10).at(0).style.bold);

  // One character different: plain text.
  {
    Args args;
    // "biz" differs from the copied "bir" in its last letter, which is enough to make the paste
    // use the given text and not the copy.
    const Arg t = args.add(std::string_view("biz"));
    nr_paste(1, t.address, t.length, 0);
  }
  EXPECT_EQ(editor().document().text.substr(0, 13), "bir ikibirbiz");
  EXPECT_EQ(nr_can_undo(), 1);
}

// A fragment of two paragraphs, the second right-aligned, runs in Courier New.
std::vector<uint8_t> two_paragraph_fragment() {
  std::vector<uint8_t> b;
  auto u8 = [&](uint8_t v) { b.push_back(v); };
  // Numbers are written lowest byte first, so 2 becomes 02 00 00 00, whatever the byte order of
  // the machine running the test.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // Writes the bit pattern of the float, not its value converted to an integer.
  auto f32 = [&](float v) { u32(std::bit_cast<uint32_t>(v)); };
  // A text is its length in bytes as a 32-bit number, then the bytes, without a terminator. An
  // empty text still takes 4 bytes.
  auto str = [&](std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
  };
  // One run: text, family, size, then a byte of 1 that makes it bold, and two more numbers. The
  // order is part of the format, so a field added here must match what nr_paste_fragment reads.
  auto run = [&](std::string_view text) {
    str(text);
    str("Courier New");
    f32(10.0f);
    u8(1);
    u32(0);
    u32(0xFFFFFF);
  };
  // The number of paragraphs comes first. The count must agree with the paragraphs written below,
  // just as the 1 before each run gives the number of runs in that paragraph.
  u32(2);
  u8(0);
  u8(0);
  u32(1);
  run("ilk");
  u8(0);
  u8(1);
  u8(2);
  for (int i = 0; i < 7; ++i)
    f32(0.0f);
  u8(0);
  u8(0);
  str("");
  u8(1);
  u32(1);
  run("ikinci");
  return b;
}

TEST_F(EditExports, PasteFragmentInBothModes) {
  Args args;
  const Arg f = args.add(two_paragraph_fragment());
  // Mode 1 keeps the look of the source: family, weight and alignment all arrive.
  nr_paste_fragment(1, f.address, f.length, 0);
  EXPECT_EQ(editor().document().text.substr(0, 11), "ilk\nikinci\n");
  // "ilk" and its line break take offsets 0 to 3, so "ikinci" lies at 4 to 10, and the caret at 5
  // is in the second paragraph.
  const auto kept = runs_of(4, 10).at(0).style;
  EXPECT_EQ(kept.family, "Courier New");
  EXPECT_TRUE(kept.bold);
  nr_set_caret(5);
  EXPECT_EQ(nr_state_alignment(), 2);

  ASSERT_EQ(nr_new(), 0);
  // Mode 2 fits the text to the document: family and size become those of the new document, while
  // bold is kept.
  nr_paste_fragment(2, f.address, f.length, 0);
  const auto merged = runs_of(4, 10).at(0).style;
  EXPECT_EQ(merged.family, "Times New Roman");
  EXPECT_EQ(merged.size, 12.0f);
  EXPECT_TRUE(merged.bold);
  nr_set_caret(5);
  EXPECT_EQ(nr_state_alignment(), 0); // paragraph styles dropped

  // A fragment cut in the middle of a run still pastes what it holds.
  ASSERT_EQ(nr_new(), 0);
  const auto whole = two_paragraph_fragment();
  // 20 bytes end inside the first run: 4 for the paragraph count, 2 single bytes, 4 for the run
  // count and 7 for "ilk" make 17, and the last 3 are an incomplete length of the family name. The
  // text is complete, everything after it is not.
  const Arg cut = args.add(std::string_view(reinterpret_cast<const char*>(whole.data()), 20));
  nr_paste_fragment(1, cut.address, cut.length, 0);
  EXPECT_EQ(editor().document().text.substr(0, 3), "ilk");
  EXPECT_EQ(runs_of(0, 3).at(0).style.size, 12.0f); // size cut off: default
}

TEST_F(EditExports, TabsSpacingAndParagraphState) {
  type("satır");
  nr_set_tab(38.0f, 0, kNaN);
  nr_set_tab(72.0f, 1, kNaN);
  // The third argument names the stop being moved, here the one at 72. A single stop is left, at
  // 36: the one at 38, just 2 away from the new position, is gone as well.
  nr_set_tab(36.0f, 2, 72.0f);
  auto tabs = editor().current_paragraph_style().tabs;
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].position, 36.0f);
  EXPECT_EQ(tabs[0].kind, 2);

  nr_clear_tabs();
  nr_set_tab(106.0f, 3, kNaN); // code 3 is stored as left
  nr_set_tab(150.0f, 4, kNaN);
  nr_remove_tab(100.0f);
  // The stop at 108 is 8 away from 100, too far for the removal that follows, so it remains
  // together with the one at 150.
  nr_set_tab(108.0f, 0, kNaN);
  nr_remove_tab(100.0f);
  tabs = editor().current_paragraph_style().tabs;
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0].position, 108.0f);

  nr_para_spacing(0.25f, 3.0f, 4.0f);
  // NaN leaves a value as it is: the space above changes from 3 to 6, while the line spacing of
  // 0.25 and the 4 below stay.
  nr_para_spacing(kNaN, 6.0f, kNaN);
  // The left indent can't be negative and becomes 0. The first-line indent may be, so -9 is kept.
  nr_set_indents(-5.0f, 7.0f, -9.0f);
  EXPECT_EQ(take_text(nr_para_state()),
            R"({"align":0,"left":0.000,"right":7.000,"first":-9.000,"line_spacing":0.2500,)"
            R"("space_above":6.000,"space_below":4.000,"bulleted":false,"numbered":false,"nt":"",)"
            R"("tabs":[{"pos":108.000,"align":0},{"pos":150.000,"align":4}]})");
}

TEST_F(EditExports, UndoGroups) {
  // Closing a group that was never opened has no effect. The depth is unsigned, so counting below
  // 0 would show as a huge number.
  nr_undo_group(0);
  EXPECT_EQ(editor().undo_group_depth(), 0u);
  EXPECT_FALSE(editor().typing());

  // Two insertions and an Enter inside the group make one undo step, and a single undo goes all
  // the way back to the blank document.
  nr_undo_group(1);
  type("a");
  nr_enter();
  type("b");
  nr_undo_group(0);
  EXPECT_EQ(editor().undo_group_depth(), 0u);
  EXPECT_EQ(editor().undo_history().size(), 1u);
  nr_undo();
  EXPECT_EQ(editor().document().text, udf_model::Document::blank().text);
  EXPECT_EQ(nr_can_redo(), 1);
  nr_redo();
  EXPECT_EQ(editor().document().text.substr(0, 4), "a\nb\n");
}

TEST_F(EditExports, TableExports) {
  // Both counts are out of range, one on each side, and are brought to 1 row and 63 columns.
  nr_insert_table(0, 100);
  const auto& elements = editor().document().elements;
  const udf_model::Table* table = nullptr;
  for (const auto& el : elements) {
    // The assignment is intended: table holds the first table found, or nullptr if the loop ends
    // without one. The pointer goes into the document and is used just until the next edit.
    if ((table = el.table()) != nullptr)
      break;
  }
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows.size(), 1u);
  EXPECT_EQ(table->rows[0].cells.size(), 63u);

  EXPECT_EQ(nr_table_state(), -1.0f);
  nr_set_table_width(50.0f);
  EXPECT_EQ(nr_table_state(), 50.0f);
  // 100 is outside the accepted range and takes the preferred width away, hence the -1 for
  // automatic.
  nr_set_table_width(100.0f);
  EXPECT_EQ(nr_table_state(), -1.0f);
  // Noted before the row is selected, because the selection moves away from this caret and the
  // cell tests below need a plain caret in the first cell.
  const int32_t in_first_cell = nr_caret_off();
  EXPECT_EQ(nr_select_table_part(1), 1);
  EXPECT_TRUE(editor().cell_selection());
  nr_set_caret(in_first_cell);
  EXPECT_EQ(nr_cell_tab(1), 1);
  // cell_enter returns a code and not a yes or no; here it is 2, which nr_cell_enter passes on
  // unchanged.
  EXPECT_EQ(nr_cell_enter(), 2);

  nr_set_caret(0);
  nr_delete_table();
  EXPECT_EQ(nr_table_state(), -2.0f);
}

TEST(StructureText, ColumnWeights) {
  // The middle piece is skipped, not replaced by a zero, so two weights come out of three pieces.
  EXPECT_EQ(editor_wasm::parse_column_weights(" 2 , x, 1"), (std::vector<float>{2.0f, 1.0f}));
  EXPECT_EQ(editor_wasm::parse_column_weights(""), std::vector<float>{});
  // nan and inf are numbers to a float parser and have to be turned away by the check for finite
  // values.
  EXPECT_EQ(editor_wasm::parse_column_weights("nan,3,inf"), std::vector<float>{3.0f});
}

TEST(StructureText, PageNumberSpecs) {
  const std::string sep = "\x1F";
  struct Case {
    std::string text;
    uint8_t align;
    bool two;
    int64_t start;
    float size;
  };
  // The fields in use are the first (align), the second (two), the sixth (start) and the ninth
  // (size), which explains the rows of separators. Align 7 is valid as a number and is limited to
  // 2, while 300 does not fit in 8 bits and falls back to 1. A leading plus is accepted, and the
  // start may be negative and is trimmed, as " 5 " shows.
  const Case cases[] = {
      {"", 1, true, 1, 11.0f},
      {"7" + sep + "0", 2, false, 1, 11.0f},
      {"300" + sep + "1", 1, true, 1, 11.0f}, // above 255: default
      {"+0" + sep + "1" + sep + sep + sep + sep + " 5 ", 0, true, 5, 11.0f},
      {"2" + sep + "1" + sep + sep + sep + sep + "-3" + sep + "0" + sep + "0" + sep + " 12", 2,
       true, -3, 11.0f}, // the size is not trimmed
      {"1" + sep + "1" + sep + sep + sep + sep + "1" + sep + "0" + sep + "0" + sep + "nan", 1, true,
       1, 11.0f},
      {"1" + sep + "1" + sep + sep + sep + sep + "1" + sep + "0" + sep + "0" + sep + "10.5", 1,
       true, 1, 10.5f},
  };
  for (const auto& c : cases) {
    const auto spec = editor_wasm::parse_page_number_spec(c.text);
    EXPECT_EQ(spec.align, c.align) << c.text;
    EXPECT_EQ(spec.two, c.two) << c.text;
    EXPECT_EQ(spec.start, c.start) << c.text;
    EXPECT_EQ(spec.size, c.size) << c.text;
    EXPECT_FALSE(spec.hide_first);
    EXPECT_TRUE(spec.separator.empty());
  }
}

TEST(StructureText, StyleSpecAndJson) {
  const auto spec = editor_wasm::parse_style_spec("Başlık\n\nfamily=Arial\nbozuk\n=x\nsize=1=2");
  EXPECT_EQ(spec.name, "Başlık");
  EXPECT_FALSE(spec.label.has_value());
  ASSERT_EQ(spec.attrs.size(), 2u);
  EXPECT_EQ(std::string_view(spec.attrs.at("family")), "Arial");
  EXPECT_EQ(std::string_view(spec.attrs.at("size")), "1=2");
  EXPECT_EQ(editor_wasm::style_list_json({{"a\"b", "c\\d"}}), R"([{"n":"a\"b","l":"c\\d"}])");
  EXPECT_EQ(editor_wasm::style_attrs_json({{"k", "v\"\n"}, {"x", "y"}}),
            "{\"k\":\"v\\\"\\n\",\"x\":\"y\"}");
  // Tabs and carriage returns too: every result parses as JSON.
  EXPECT_EQ(editor_wasm::style_list_json({{"a\tb\r", "c"}}), R"([{"n":"a\tb\r","l":"c"}])");
  EXPECT_EQ(editor_wasm::style_attrs_json({{"k\t", "v\r\x01"}}), R"({"k\t":"v\r\u0001"})");
}

TEST_F(EditExports, StylesAndPageNumbers) {
  Args args;
  // The second line is empty, so the style has no label, and the list shows its name in both
  // places. The last line has no equals sign and is dropped; the quotes around q belong to the
  // value and come back escaped.
  const Arg spec = args.add(std::string_view("Alıntı\n\nfamily=Arial\nnote=\"q\"\nsatır"));
  nr_add_style(spec.address, spec.length);
  EXPECT_NE(take_text(nr_style_names()).find(R"({"n":"Alıntı","l":"Alıntı"})"), std::string::npos);
  const Arg name = args.add(std::string_view("Alıntı"));
  const std::string attrs = take_text(nr_style_attrs(name.address, name.length));
  EXPECT_NE(attrs.find(R"("family":"Arial")"), std::string::npos) << attrs;
  EXPECT_NE(attrs.find(R"("note":"\"q\"")"), std::string::npos) << attrs;
  nr_apply_style(name.address, name.length);
  EXPECT_EQ(take_text(nr_current_style()), "Alıntı");

  const std::string sep = "\x1F";
  // All eleven fields are given, the empty ones included, and the state export has to return the
  // same text, field for field.
  const Arg pn = args.add("2" + sep + "1" + sep + "/" + sep + sep + sep + "1" + sep + "0" + sep +
                          "0" + sep + "12" + sep + "1" + sep + "0");
  nr_set_page_number(pn.address, pn.length);
  EXPECT_EQ(take_text(nr_page_number_state()), "2" + sep + "1" + sep + "/" + sep + sep + sep + "1" +
                                                   sep + "0" + sep + "0" + sep + "12" + sep + "1" +
                                                   sep + "0");
}

TEST_F(EditExports, MediaAndLists) {
  EXPECT_EQ(nr_qr_ok(0, 0), 0);
  Args args;
  const Arg qr = args.add(std::string_view("https://ornek.test/evrak"));
  EXPECT_EQ(nr_qr_ok(qr.address, qr.length), 1);
  EXPECT_NE(nr_qr_preview(qr.address, qr.length), kEmptyResult);
  // The requested size of 1000 is limited to 300. Width and height are stored as text with one
  // decimal, which is why strings are compared.
  nr_insert_qr(qr.address, qr.length, 1000.0f);
  const auto& para = *editor().document().elements.at(0).paragraph();
  const udf_model::OtherInline* image = nullptr;
  for (const auto& item : para.inlines) {
    if ((image = item.other()) != nullptr)
      break;
  }
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(std::string_view(image->attrs.at("width")), "300.0");
  EXPECT_EQ(std::string_view(image->attrs.at("height")), "300.0");

  const Arg bad = args.add(std::string_view("9z"));
  const Arg good = args.add(std::string_view("abc"));
  // Lower case is accepted, though Code 39 itself has capital letters alone.
  EXPECT_EQ(nr_barcode_ok(good.address, good.length), 1);
  EXPECT_EQ(nr_barcode_ok(qr.address, qr.length), 0); // ':' is not in Code 39

  const std::size_t steps = editor().undo_history().size();
  // "9z" is no list code: the answer is 0 and the number of undo steps stays the same.
  EXPECT_EQ(nr_text_list_fmt(bad.address, bad.length), 0);
  EXPECT_EQ(editor().undo_history().size(), steps);
  // The argument asks for a numbered list. It reports one paragraph changed, and afterwards the
  // kind is 2 and the code "1.".
  EXPECT_EQ(nr_text_list(1), 1);
  EXPECT_EQ(nr_text_list_kind(), 2);
  EXPECT_EQ(take_text(nr_text_list_code()), "1.");
}

TEST_F(EditExports, SearchLeavesTheCurrentMatchOutOfTheRectangles) {
  type("ara bul ara bul ara");
  Args args;
  const Arg q = args.add(std::string_view("ara"));
  EXPECT_EQ(nr_search_set(q.address, q.length, 0), 3);
  EXPECT_EQ(nr_search_count(), 3);
  // Taken before nr_search_next, when no match is current yet, so all three matches are included.
  // After the move one is current and its rectangle is left out.
  const std::string all = take_text(nr_search_rects());
  const int32_t current = nr_search_next();
  ASSERT_GE(current, 0);
  const std::string rest = take_text(nr_search_rects());
  auto count = [](const std::string& s) {
    std::size_t n = 0;
    // Counts the "page" keys, of which a rectangle has one. The short text fits on one line, so
    // each match is one rectangle and the two counts differ by exactly 1.
    for (std::size_t p = s.find("\"page\""); p != std::string::npos;
         p = s.find("\"page\"", p + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(count(rest) + 1, count(all)) << all << " / " << rest;
  const Arg r = args.add(std::string_view("BUL"));
  // The search ran for "ara", so the three occurrences of it are replaced, and the "bul" between
  // them keeps its lower case.
  EXPECT_EQ(nr_replace_all(r.address, r.length), 3);
  EXPECT_EQ(editor().document().text.substr(0, 19), "BUL bul BUL bul BUL");
}

} // namespace

namespace {

// Formulas in the text, with the initial formula settings.
TEST_F(EditExports, DollarMathConversion) {
  // Calls the conversion directly, with settings of its own instead of the shared ones. Both cells
  // are released when the lambda returns, so editor() can take the state again right after it.
  auto run = [] {
    auto fonts = editor_wasm::globals().fonts.take();
    auto state = editor_wasm::globals().state.take();
    return editor_wasm::convert_dollar_math((*state)->editor, **fonts, snapshot::FormulaSettings{},
                                            false);
  };
  type("yok");
  const std::size_t steps = editor().undo_history().size();
  // Without a dollar sign nothing is converted, and no empty undo step appears.
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(editor().undo_history().size(), steps);

  ASSERT_EQ(nr_new(), 0);
  type("a $x^2$ b $y$");
  EXPECT_EQ(run(), 2);
  // In the text a formula is one placeholder character, U+00B8, which takes two bytes in UTF-8.
  // Hence 9 bytes: 2 for "a ", 2 for the first formula, 3 for " b " and 2 for the second.
  EXPECT_EQ(editor().document().text.substr(0, 9), "a \xC2\xB8 b \xC2\xB8");
  EXPECT_EQ(editor().undo_history().size(), 2u); // the typing, then the one group
  // Formulas are addressed by their offset: the first is behind "a ", at 2. Offset 0 holds an
  // ordinary letter and gives the empty result.
  EXPECT_EQ(take_text(nr_formula_latex(2)), "x^2");
  EXPECT_EQ(nr_formula_size(2), 12.0f);
  EXPECT_EQ(nr_formula_latex(0), kEmptyResult);

  // The same through the exports, with a changed size setting.
  ASSERT_EQ(nr_new(), 0);
  // This setting is shared and is not reset by nr_new, so the last line of the test sets it back
  // to 12 for the tests that follow.
  editor_wasm::formula_settings_cell().take()->size = 20.0f;
  type("$a$");
  EXPECT_EQ(nr_convert_dollar_math(1), 1);
  // On a line of its own: a tab, then the formula (Word mode adds the grid).
  EXPECT_EQ(editor().document().text.substr(0, 3), "\t\xC2\xB8");
  EXPECT_FALSE(editor().current_paragraph_style().tabs.empty());
  // The tab is at 0, so the formula is at 1, and it has the changed size of 20.
  EXPECT_EQ(nr_formula_size(1), 20.0f);
  Args args;
  const Arg latex = args.add(std::string_view("\\frac{1}{2}"));
  nr_set_formula(1, latex.address, latex.length);
  EXPECT_EQ(take_text(nr_formula_latex(1)), "\\frac{1}{2}");
  // The placeholder counts as one position here although it takes two bytes, so 2 is right behind
  // the first formula, and that is where the new one is found.
  nr_set_caret(2);
  const Arg other = args.add(std::string_view("b+c"));
  nr_insert_formula(other.address, other.length);
  EXPECT_EQ(take_text(nr_formula_latex(2)), "b+c");
  EXPECT_EQ(nr_convert_dollar_math(0), 0); // nothing left to convert
  editor_wasm::formula_settings_cell().take()->size = 12.0f;
}

} // namespace
