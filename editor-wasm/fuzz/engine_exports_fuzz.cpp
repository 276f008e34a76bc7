// Fuzzes the engine's exported interface as the page drives it: the input
// is a document (opened with nr_open; one of the built-in ones when it does
// not open) followed by a program of export calls, each chosen and fed by
// the bytes. No call may end in a fatal error (a trap in the module); the
// layout kept from edit to edit is, once the rest is in, the layout of the
// edited document laid out afresh; and whatever the calls did, the document
// saves and opens again.
//   input: u16 length, that many bytes of UDF (none: one byte choosing a
//          built-in document), then one byte per call and the bytes of its
//          arguments
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/testing/fuzz_input.h"
#include "editor-wasm/edit_exports.h"
#include "editor-wasm/exports.h"
#include "editor-wasm/state.h"
#include "editor-wasm/tests/engine_calls.h"
#include "editor-wasm/tests/sample_doc.h"
#include "layout/document.h"
#include "layout/marks.h"
#include "layout/tests/engine_fixtures.h"
#include "udf-io/parse.h"

namespace {

// Calls per input: each edit lays the document out again.
constexpr std::size_t kMaxCalls = 24;

// Arguments decoded from the input; past its end everything reads as 0.
class Program : public base::testing::FuzzInput {
public:
  using FuzzInput::FuzzInput;
  // Offsets and counts: small ones mostly, sometimes negative or huge.
  int32_t i32() {
    // The first byte selects the kind and only some kinds read more. Byte 8 gives kind 0 and so
    // -1; byte 10 gives kind 2, which reads two more bytes and reaches at most 65535 * 16 =
    // 1048560; byte 3 falls to the default and returns the next byte, 0 to 255. Past the end of
    // the input the kind is 0, so an exhausted program yields -1 here, not 0.
    const uint8_t kind = u8();
    switch (kind % 8) {
    case 0:
      return -1;
    case 1:
      return std::numeric_limits<int32_t>::max();
    case 2:
      return static_cast<int32_t>(u16()) * 16;
    default:
      return u8();
    }
  }
  // Measures from a palette that holds what a page should never send too.
  float f32() {
    // The order is part of the input format: a byte picks by remainder, so with twelve values byte
    // 13 gives 1.0f and byte 21 gives NaN. Keep 0.0f first, since that is what an exhausted input
    // reads. NaN matters because it compares false with any number, so range checks written with <
    // or > treat it differently from a large value.
    static constexpr float kValues[] = {0.0f,
                                        1.0f,
                                        12.0f,
                                        72.5f,
                                        -3.0f,
                                        1e9f,
                                        -1e9f,
                                        0.001f,
                                        300.0f,
                                        std::numeric_limits<float>::quiet_NaN(),
                                        std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity()};
    return kValues[u8() % std::size(kValues)];
  }
  // Text: a known word, or up to 63 raw bytes (invalid UTF-8 included).
  std::string text() {
    // Some entries are awkward on purpose of the encoding: \xC3 is a UTF-8 lead byte with nothing
    // after it, \xEF\xBF\xBF is the well-formed noncharacter U+FFFF, and the Turkish letters take
    // two bytes each, so byte and character offsets differ. The first word is what an exhausted
    // input produces.
    static constexpr std::string_view kWords[] = {"a",
                                                  "ş",
                                                  "İ",
                                                  "\n",
                                                  "\t",
                                                  "bir\niki",
                                                  " ",
                                                  "madde",
                                                  "https://x.tr",
                                                  "1.",
                                                  "\xC3",
                                                  "\xEF\xBF\xBF",
                                                  "borderCell",
                                                  "Arial",
                                                  "x^{2}",
                                                  "\\frac{1}{2}",
                                                  "\\sqrt",
                                                  "12345"};
    // One byte serves as both the choice and the length. Below 128 it picks a word, so 20 gives
    // index 20 % 18 = 2. From 128 on it asks for n % 64 raw bytes: 128 asks for none, an empty
    // text, and 200 asks for 8.
    const uint8_t n = u8();
    if (n < 128) {
      return std::string(kWords[n % std::size(kWords)]);
    }
    const auto raw = take(n % 64);
    return std::string(raw.begin(), raw.end());
  }
};

using engine_calls::Arg;
using engine_calls::release;

// Returns a view of the same bytes without copying them, so the storage must stay alive while the
// view is read.
std::string_view chars(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A call with one text argument.
template <typename F> void with_text(Program& p, F&& call) {
  // The argument is a named local so that it is still alive while the export reads the address and
  // length.
  const Arg a(p.text());
  call(a.address(), a.length());
}

using Call = std::function<void(Program&)>;

const std::vector<Call>& calls() {
  // An entry's position is its call number in the fuzz input, taken modulo the table size. Adding,
  // removing or moving an entry therefore changes what existing inputs do. The number is a single
  // byte, so entries past the 256th could not be reached.
  static const std::vector<Call> table = {
      [](Program& p) { with_text(p, nr_insert); },
      [](Program&) { nr_enter(); },
      [](Program&) { nr_backspace(); },
      [](Program&) { nr_delete(); },
      [](Program&) { nr_delete_word_back(); },
      [](Program&) { nr_delete_word_forward(); },
      [](Program&) { nr_insert_page_break(); },
      [](Program&) { nr_undo(); },
      [](Program&) { nr_redo(); },
      [](Program& p) { nr_undo_group(p.u8() & 1); },
      [](Program& p) { nr_set_caret(p.i32()); },
      [](Program& p) {
        // C++ leaves the evaluation order of function arguments open. Reading the anchor into a
        // local first ties it to the earlier bytes, so the same input gives the same selection
        // with any compiler.
        const int32_t a = p.i32();
        nr_set_selection(a, p.i32());
      },
      [](Program& p) { nr_extend_to(p.i32()); },
      [](Program& p) { (void)nr_click_caret(p.i32()); },
      [](Program& p) {
        // Codes 0 to 9 are moves; any other number, such as -1, reaches the default branch of
        // nr_move and leaves the caret alone.
        const int32_t code = p.i32();
        nr_move(code, p.u8() & 1);
      },
      [](Program&) { nr_select_all(); },
      [](Program& p) {
        // A negative page is passed on too: page_arg turns it into the largest size_t, which names
        // no page, and the caret index has to answer the hit test for it.
        const int32_t page = p.i32();
        const float x = p.f32();
        const float y = p.f32();
        nr_select_word(page, x, y, p.u8() & 1);
      },
      [](Program& p) {
        const int32_t page = p.i32();
        const float x = p.f32();
        (void)nr_hit_test(page, x, p.f32());
      },
      [](Program&) { release(nr_sel_rects()); },
      [](Program&) { release(nr_copy()); },
      [](Program&) { release(nr_selected_html()); },
      [](Program&) { release(nr_selected_rtf()); },
      [](Program& p) {
        const int32_t rich = p.i32();
        const Arg a(p.text());
        nr_paste(rich, a.address(), a.length(), p.i32());
      },
      [](Program& p) {
        // The fragment is raw input with its own length byte, up to 255 bytes, and does not come
        // from the word list, so malformed fragments reach the paste code.
        const int32_t mode = p.i32();
        const Arg a(chars(p.take(p.u8())));
        nr_paste_fragment(mode, a.address(), a.length(), p.i32());
      },
      [](Program& p) { nr_format(p.i32()); },
      [](Program& p) { with_text(p, nr_font_family); },
      [](Program& p) { nr_font_size(p.f32()); },
      [](Program& p) { nr_font_size_delta(p.f32()); },
      [](Program& p) {
        const int32_t fg = p.i32();
        nr_char_color(fg, p.i32());
      },
      [](Program& p) { nr_change_case(p.i32()); },
      [](Program&) { release(nr_copy_format()); },
      [](Program&) { nr_apply_format(); },
      [](Program&) { release(nr_para_state()); },
      [](Program& p) {
        const float a = p.f32();
        const float b = p.f32();
        nr_para_spacing(a, b, p.f32());
      },
      [](Program& p) {
        const float a = p.f32();
        const float b = p.f32();
        nr_set_indents(a, b, p.f32());
      },
      [](Program& p) { nr_indent(p.f32()); },
      [](Program& p) {
        const float at = p.f32();
        const int32_t kind = p.i32();
        nr_set_tab(at, kind, p.f32());
      },
      [](Program& p) { nr_remove_tab(p.f32()); },
      [](Program&) { nr_clear_tabs(); },
      [](Program& p) {
        // The remainder keeps both counts between 0 and 4: a table without rows or columns is
        // tried, and a single call asks for at most 16 cells.
        const int32_t rows = p.u8() % 5;
        nr_insert_table(rows, p.u8() % 5);
      },
      [](Program& p) { nr_insert_row(p.u8() & 1); },
      [](Program& p) { nr_insert_column(p.u8() & 1); },
      [](Program&) { nr_delete_row(); },
      [](Program&) { nr_delete_column(); },
      [](Program&) { nr_delete_table(); },
      [](Program&) { (void)nr_merge_cells(); },
      [](Program&) { (void)nr_split_cell(); },
      [](Program&) { (void)nr_cell_enter(); },
      [](Program& p) { (void)nr_cell_tab(p.u8() & 1); },
      [](Program& p) { with_text(p, nr_set_table_border); },
      [](Program& p) {
        const int32_t colour = p.i32();
        nr_set_table_border_style(colour, p.f32());
      },
      [](Program& p) { nr_set_table_width(p.f32()); },
      [](Program& p) { with_text(p, nr_set_col_spans); },
      [](Program& p) { nr_set_cell_background(p.i32()); },
      [](Program& p) { (void)nr_select_table_part(p.i32()); },
      [](Program&) { nr_toggle_bullet(); },
      [](Program&) { nr_toggle_numbered(); },
      [](Program& p) { (void)nr_change_list_level(p.i32()); },
      [](Program& p) { (void)nr_convert_lists(p.u8() & 1); },
      [](Program& p) { (void)nr_text_list(p.u8() & 1); },
      [](Program& p) {
        with_text(p, [](uint32_t a, uint32_t n) { (void)nr_text_list_fmt(a, n); });
      },
      [](Program&) { (void)nr_text_list_clear(); },
      [](Program& p) { (void)nr_text_list_indent(p.i32()); },
      [](Program&) { (void)nr_autocorrect_list(); },
      [](Program& p) { with_text(p, nr_add_style); },
      [](Program& p) { with_text(p, nr_apply_style); },
      [](Program& p) { with_text(p, nr_delete_style); },
      [](Program& p) { with_text(p, nr_set_page_number); },
      [](Program&) { (void)nr_toggle_page_number(); },
      [](Program& p) { with_text(p, nr_apply_hyperlink); },
      [](Program&) { (void)nr_autolink(); },
      [](Program& p) {
        const Arg a(p.text());
        (void)nr_search_set(a.address(), a.length(), p.u8() & 1);
      },
      [](Program&) { (void)nr_search_next(); },
      // The page's call after the frame, and what it asks before it.
      [](Program&) { (void)nr_layout_rest(); },
      [](Program&) {
        (void)nr_layout_pending();
        (void)nr_n_pages();
        // The caret getters borrow the state with take_head, so they can be asked while later
        // pages still wait to be laid out. Without a caret rectangle they would only return their
        // fallbacks, -1 or 0.
        if (nr_caret_valid() == 1) {
          (void)nr_caret_page();
          (void)nr_caret_x();
          (void)nr_caret_top();
        }
      },
      [](Program&) { (void)nr_search_prev(); },
      [](Program& p) {
        with_text(p, [](uint32_t a, uint32_t n) { (void)nr_replace_current(a, n); });
      },
      [](Program& p) { with_text(p, [](uint32_t a, uint32_t n) { (void)nr_replace_all(a, n); }); },
      [](Program&) { (void)nr_word_tab_grid(); },
      [](Program& p) { (void)nr_extend_tab_grid(p.f32()); },
      [](Program& p) {
        const Arg a(p.text());
        nr_insert_image(a.address(), a.length(), p.f32(), p.f32());
      },
      [](Program& p) { with_text(p, nr_insert_barcode); },
      [](Program& p) {
        const Arg a(p.text());
        nr_insert_qr(a.address(), a.length(), p.f32());
      },
      [](Program& p) { with_text(p, nr_insert_formula); },
      [](Program& p) {
        // The offset need not belong to a formula; set_formula_latex reports false when none is
        // there.
        const int32_t at = p.i32();
        const Arg a(p.text());
        nr_set_formula(at, a.address(), a.length());
      },
      [](Program& p) { (void)nr_convert_dollar_math(p.u8() & 1); },
      [](Program& p) {
        const int32_t at = p.i32();
        const float w = p.f32();
        nr_resize_image(at, w, p.f32());
      },
      [](Program& p) {
        const int32_t at = p.i32();
        nr_wrap_image(at, p.u8() & 1);
      },
      [](Program& p) {
        const int32_t paper = p.i32();
        const int32_t orientation = p.i32();
        nr_set_page(paper, orientation, p.f32(), p.f32(), p.f32(), p.f32(), p.f32(), p.f32());
      },
      [](Program& p) { with_text(p, nr_set_bg_image); },
      [](Program& p) { nr_set_scale(p.f32()); },
      [](Program&) { nr_toggle_marks(); },
      [](Program& p) { nr_set_mode(p.i32()); },
      [](Program& p) {
        // Region 1 is the header and 2 the footer; change_region treats other numbers, -1
        // included, as leaving the region. A negative offset means that no offset was given.
        const int32_t region = p.i32();
        (void)nr_enter_region(region, p.i32());
      },
      [](Program& p) { (void)nr_exit_region(p.i32()); },
      [](Program& p) {
        // The page is read once and shared, so the strip is rendered on the same page whose dirty
        // strips were just asked for.
        const int32_t page = p.i32();
        release(nr_dirty_strips(page));
        release(nr_render_strip(page, p.i32()));
      },
      [](Program&) { release(nr_all_table_guides()); },
      [](Program&) { release(nr_style_names()); },
      [](Program&) { release(nr_page_number_state()); },
      [](Program& p) {
        // A whole formula session runs in one entry, so no other call from the table comes between
        // nr_math_begin and nr_math_end. The text may be broken LaTeX, and rendering must cope
        // with whatever the typed character and the insert code left.
        const Arg a(p.text());
        nr_math_begin(a.address(), a.length());
        nr_math_char(p.u8());
        nr_math_insert(p.i32());
        release(nr_math_render());
        release(nr_math_latex());
        nr_math_end();
      },
  };
  return table;
}

void add_fonts() {
  for (const auto& face : engine_test::kFaces) {
    const Arg family(face.family);
    const std::vector<uint8_t> file = engine_test::read_file(face.path);
    const Arg bytes(chars(file));
    nr_add_font(family.address(), family.length(), face.bold, face.italic, bytes.address(),
                bytes.length());
  }
  // Going on without a font set would hide errors: the edit helpers return early when it is
  // absent, so the calls would change nothing and still appear to pass.
  if (nr_build_fonts() != 1) {
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initialiser runs once per process, at the first input, and later inputs reuse the
  // fonts. The comma expression fixes the order, nr_init before the fonts, and ends in true
  // because both calls return nothing.
  static const bool fonts = (nr_init(), add_fonts(), true);
  (void)fonts;
  // From 64 pages on a key lays out the pages about it first and the rest
  // waits: long documents of running text, applied styles, tables and a
  // numbered list.
  static const std::vector<std::string> built_in = [] {
    const std::string flowing = engine_test::flowing_content_xml(70);
    return std::vector<std::string>{
        engine_test::sample_content_xml(1),       flowing,
        engine_test::with_style_applied(flowing), engine_test::with_table_first(flowing),
        engine_test::with_page_total(flowing),    engine_test::long_table_xml(1200),
        engine_test::as_numbered_list(flowing)};
  }();

  Program program({data, size});
  // A zero length leaves this empty and the next byte picks a built-in document: 9 % 7 = 2 is the
  // one with a style applied. Bytes that fail to open take the same path, with the choice read
  // after them.
  const auto doc = program.take(program.u16());
  bool opened = false;
  if (!doc.empty()) {
    const Arg a(chars(doc));
    // Zero means success here, unlike nr_build_fonts, which returns 1.
    opened = nr_open(a.address(), a.length()) == 0;
  }
  if (!opened) {
    const Arg a(built_in[program.u8() % built_in.size()]);
    if (nr_open(a.address(), a.length()) != 0) {
      std::abort();
    }
  }
  const auto& table = calls();
  // Stopping at the end of the input matters because further reads give 0, and entry 0 with text 0
  // would go on inserting the letter "a" until the limit.
  for (std::size_t i = 0; i < kMaxCalls && !program.done(); ++i) {
    table[program.u8() % table.size()](program);
  }
  // Pages that still wait after the last edit are laid out now, because the comparison below is
  // with a complete layout.
  nr_layout_rest();
  {
    // The block ends the borrow of both cells before nr_save runs. In a native build, taking a
    // cell that is still held is fatal.
    auto cell = editor_wasm::globals().state.take();
    editor_wasm::EngineState& state = **cell;
    auto fonts = editor_wasm::globals().fonts.take();
    if (state.layout.pages.empty() || !*fonts) {
      std::abort();
    }
    // The fresh layout uses the engine's current options, such as the edited region, so a
    // difference points to what was kept between edits and not to other settings.
    layout::LayoutResult fresh =
        layout::layout_document_with(state.editor.document(), **fonts, state.options);
    // Formatting marks are added in a separate step, so the fresh layout needs them whenever the
    // kept one shows them; otherwise toggling marks would look like a mismatch.
    if (state.marks) {
      layout::add_formatting_marks(fresh, state.editor.document(), **fonts);
    }
    if (layout_test::dump_layout(state.layout) != layout_test::dump_layout(fresh)) {
      std::abort();
    }
  }
  // Whatever the calls did, the document saves and opens again.
  const std::vector<uint8_t> saved = engine_calls::take(nr_save());
  // The saved bytes are parsed directly, without nr_open, so the check does not replace the
  // engine's document.
  if (saved.empty() || !udf_io::parse_udf(saved)) {
    std::abort();
  }
  // Failures are signalled by aborting; libFuzzer expects 0 from a run that finished normally.
  return 0;
}
