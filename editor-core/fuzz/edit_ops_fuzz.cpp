// Fuzzes the editor with operations chosen by the input on a parsed
// document: after every operation the structural checker must pass, the
// document saves and opens again (consistent), and undoing every step gives
// the saved bytes of the start back.
//   input: u16 length, that many bytes of UDF (a built-in document when they
//          do not open), then one byte per operation and its arguments
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/testing/fuzz_input.h"
#include "base/utf.h"
#include "editor-core/editor.h"
#include "editor-core/formatting.h"
#include "editor-core/testing/checker.h"
#include "editor-core/text_list.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"

namespace {

using editor_core::Editor;
using editor_core::Offset;

constexpr std::size_t kMaxOperations = 64;
// Saving and checking the reopened document every this many operations.
constexpr std::size_t kReopenEvery = 16;

class Program : public base::testing::FuzzInput {
public:
  using FuzzInput::FuzzInput;
  // An offset in the document's text, its end included, or a little past it.
  Offset offset(const Editor& ed) {
    const Offset n = base::utf8_char_count(ed.document().text) + 2;
    return static_cast<Offset>(u16()) % n;
  }
  std::string text() {
    static constexpr std::string_view kWords[] = {
        "a",     "ş",        "İ",        "ı",       " ",
        "\n",    "\t",       "bir\niki", "deneme ", "ß",
        "ﬁ",     "\xC2\xB8", "1. ",      "- ",      "www.adalet.gov.tr ",
        "madde", "X",        "\x01"};
    const uint8_t n = u8();
    if (n < 200) {
      return std::string(kWords[n % std::size(kWords)]);
    }
    // The editor takes UTF-8; its callers (the engine's exports) replace
    // invalid sequences first.
    const auto raw = take(n % 16);
    return base::utf8_lossy(
        std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
  }
};

using Op = std::function<void(Editor&, Program&)>;

const std::vector<Op>& operations() {
  namespace cm = editor_core::char_mutation;
  namespace pm = editor_core::para_mutation;
  static const std::vector<Op> ops = {
      [](Editor& ed, Program& p) { ed.insert(p.text()); },
      [](Editor& ed, Program&) { ed.press_enter(); },
      [](Editor& ed, Program&) { ed.insert_page_break(); },
      [](Editor& ed, Program&) { ed.backspace(); },
      [](Editor& ed, Program&) { ed.delete_forward(); },
      [](Editor& ed, Program&) { ed.delete_word_back(); },
      [](Editor& ed, Program&) { ed.delete_word_forward(); },
      [](Editor& ed, Program& p) { ed.set_caret(p.offset(ed)); },
      [](Editor& ed, Program& p) { ed.click_caret(p.offset(ed)); },
      [](Editor& ed, Program& p) {
        const Offset a = p.offset(ed);
        ed.set_selection(a, p.offset(ed));
      },
      [](Editor& ed, Program& p) { ed.extend_to(p.offset(ed)); },
      [](Editor& ed, Program& p) {
        switch (p.u8() % 6) {
        case 0:
          ed.move_left(p.flag());
          break;
        case 1:
          ed.move_right(p.flag());
          break;
        case 2:
          ed.move_word_left(p.flag());
          break;
        case 3:
          ed.move_word_right(p.flag());
          break;
        case 4:
          ed.move_doc_start(p.flag());
          break;
        default:
          ed.move_doc_end(p.flag());
          break;
        }
      },
      [](Editor& ed, Program& p) { ed.select_word_at(p.offset(ed)); },
      [](Editor& ed, Program& p) { ed.select_line_at(p.offset(ed)); },
      [](Editor& ed, Program& p) { ed.insert_text_list(p.flag()); },
      [](Editor& ed, Program&) { ed.clear_text_list(); },
      [](Editor& ed, Program& p) { ed.text_list_indent(p.flag() ? 1 : -1); },
      [](Editor& ed, Program&) { ed.continue_text_list(); },
      [](Editor& ed, Program& p) {
        const editor_core::CharMutation muts[] = {cm::set_bold(p.flag()),
                                                  cm::set_italic(true),
                                                  cm::toggle_strikethrough(),
                                                  cm::toggle_superscript(),
                                                  cm::change_size(p.flag() ? 2.0f : -3.0f),
                                                  cm::set_family("Arial"),
                                                  cm::set_colors(0xCC0000, std::nullopt),
                                                  cm::clear()};
        ed.apply_char_style(muts[p.u8() % std::size(muts)]);
      },
      [](Editor& ed, Program& p) {
        const editor_core::ParaMutation muts[] = {
            pm::align(static_cast<uint8_t>(p.u8() % 4)),
            pm::change_indent(p.flag() ? 18.0f : -20.0f),
            pm::set_tab(static_cast<float>(p.u8()), 0, std::nullopt),
            pm::remove_tab(static_cast<float>(p.u8())), pm::clear()};
        ed.apply_paragraph_style(muts[p.u8() % std::size(muts)]);
      },
      [](Editor& ed, Program&) { ed.clear_formatting(); },
      [](Editor& ed, Program& p) {
        const std::size_t rows = 1 + p.u8() % 3;
        ed.insert_table(rows, 1 + p.u8() % 3);
      },
      [](Editor& ed, Program& p) { ed.insert_row(p.flag()); },
      [](Editor& ed, Program&) { ed.delete_row(); },
      [](Editor& ed, Program& p) { ed.insert_column(p.flag()); },
      [](Editor& ed, Program&) { ed.delete_column(); },
      [](Editor& ed, Program&) { ed.merge_cells(); },
      [](Editor& ed, Program&) { ed.split_cell(); },
      [](Editor& ed, Program&) { ed.delete_table(); },
      [](Editor& ed, Program& p) { ed.cell_tab(p.flag()); },
      [](Editor& ed, Program&) { ed.cell_enter(); },
      [](Editor& ed, Program& p) {
        switch (p.u8() % 4) {
        case 0:
          ed.select_cell();
          break;
        case 1:
          ed.select_row();
          break;
        case 2:
          ed.select_column();
          break;
        default:
          ed.select_table();
          break;
        }
      },
      [](Editor& ed, Program& p) {
        ed.change_case(editor_core::case_mode_from_code(static_cast<uint8_t>(p.u8() % 6)));
      },
      [](Editor& ed, Program& p) {
        ed.search(p.text(), p.flag());
        if (p.flag()) {
          ed.find_next();
        } else {
          ed.find_prev();
        }
      },
      [](Editor& ed, Program& p) {
        ed.search(p.text(), false);
        ed.find_next();
        ed.replace_current(p.text());
      },
      [](Editor& ed, Program& p) {
        ed.search(p.text(), p.flag());
        ed.replace_all(p.text());
      },
      [](Editor& ed, Program& p) { ed.apply_hyperlink(p.flag() ? " " : "https://x.tr"); },
      [](Editor& ed, Program&) { ed.autolink_at_caret(); },
      [](Editor& ed, Program&) { ed.toggle_bullet(); },
      [](Editor& ed, Program&) { ed.toggle_numbered(); },
      [](Editor& ed, Program& p) { ed.change_list_level(p.flag() ? 1 : -1); },
      [](Editor& ed, Program&) { ed.autocorrect_list_at_caret(); },
      [](Editor& ed, Program& p) { ed.convert_all_lists(p.flag()); },
      [](Editor& ed, Program& p) {
        auto blocks = ed.selected_blocks();
        ed.set_caret(p.offset(ed));
        ed.insert_fragment_blocks_as(std::move(blocks),
                                     static_cast<Editor::PasteLists>(p.u8() % 3));
      },
      [](Editor& ed, Program& p) {
        const uint8_t region = static_cast<uint8_t>(p.u8() % 3);
        const bool has = p.flag();
        ed.enter_region(static_cast<udf_model::Region>(region), has,
                        static_cast<uint32_t>(p.offset(ed)));
      },
      [](Editor& ed, Program& p) {
        const bool has = p.flag();
        ed.exit_region(has, static_cast<uint32_t>(p.offset(ed)));
      },
      [](Editor& ed, Program&) { ed.toggle_page_number(); },
      [](Editor& ed, Program& p) {
        switch (p.u8() % 3) {
        case 0:
          ed.insert_image_exact("iVBORw0KGgo=", 40, 30);
          break;
        case 1:
          ed.insert_barcode("NR-42");
          break;
        default:
          ed.insert_formula("iVBORw0KGgo=", 20, 10, "x^2", 12, 2.5f);
          break;
        }
      },
      [](Editor& ed, Program& p) {
        const Offset at = p.offset(ed);
        switch (p.u8() % 3) {
        case 0:
          ed.resize_image(at, 50, 5);
          break;
        case 1:
          ed.toggle_image_border(at);
          break;
        default:
          ed.wrap_image_in_table(at, static_cast<uint8_t>(p.u8() % 2));
          break;
        }
      },
      [](Editor& ed, Program&) { ed.undo_step(); },
      [](Editor& ed, Program&) { ed.redo_step(); },
  };
  return ops;
}

// A document with a header, a table, a list and a page break, for inputs
// whose own document does not open.
const std::string& fallback_content_xml() {
  static const std::string xml =
      "<template format_id=\"1.8\"><content><![CDATA[Başlık\nDavacı vekili dilekçesinde\n"
      "a\nb\n\n1.\tbir\nSon\n]]></content><elements resolver=\"hvl-default\">"
      "<header><paragraph><content startOffset=\"0\" length=\"7\"/></paragraph></header>"
      "<paragraph><content startOffset=\"7\" length=\"20\" bold=\"true\"/>"
      "<content startOffset=\"27\" length=\"1\"/></paragraph>"
      "<table columnCount=\"2\"><row><cell><paragraph><content startOffset=\"28\" "
      "length=\"2\"/></paragraph></cell><cell><paragraph><content startOffset=\"30\" "
      "length=\"2\"/></paragraph></cell></row></table>"
      "<page-break startOffset=\"32\" length=\"1\"/>"
      "<paragraph><content startOffset=\"33\" length=\"7\"/></paragraph>"
      "<paragraph><content startOffset=\"40\" length=\"4\"/></paragraph>"
      "</elements><styles><style name=\"hvl-default\" family=\"Times New Roman\" "
      "size=\"12\"/></styles></template>";
  return xml;
}

// Whether every inline item is a run or a one-character picture, barcode or
// formula. Unknown inline elements that span text are kept by the reader
// but not kept consistent by the editor's splits and replacements (Enter or
// replace-all inside one leaves overlapping items); such documents are left
// out until the editor handles them.
bool editable_inlines(const std::vector<udf_model::Element>& elements) {
  for (const udf_model::Element& e : elements) {
    if (const udf_model::Paragraph* p = e.paragraph()) {
      for (const udf_model::Inline& item : p->inlines) {
        const udf_model::OtherInline* o = item.other();
        if (o != nullptr && (o->length != 1 || (o->name != "image" && o->name != "barcode"))) {
          return false;
        }
      }
    } else if (const udf_model::Table* t = e.table()) {
      for (const udf_model::TableRow& row : t->rows) {
        for (const udf_model::TableCell& cell : row.cells) {
          if (!editable_inlines(cell.elements)) {
            return false;
          }
        }
      }
    } else if (!editable_inlines(e.other()->children)) {
      return false;
    }
  }
  return true;
}

[[noreturn]] void fail(const char* what, const std::string& detail, const Editor& ed) {
  std::fprintf(stderr, "%s: %s\n%s\n", what, detail.c_str(),
               editor_testing::describe_document(ed).c_str());
  std::abort();
}

std::vector<uint8_t> save(const Editor& ed) {
  auto bytes = udf_io::write::write_udf(ed.document());
  if (!bytes) {
    fail("save", bytes.error().message, ed);
  }
  return std::move(*bytes);
}

void check_reopens(const Editor& ed) {
  auto doc = udf_io::parse_udf(save(ed));
  if (!doc) {
    fail("reopen", doc.error().message, ed);
  }
  const Editor reopened(std::move(*doc));
  editor_testing::CheckOptions options;
  options.check_selection = false;
  if (const auto problem = editor_testing::check_document(reopened, options)) {
    fail("reopened document", *problem, reopened);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Program program({data, size});
  const auto doc_bytes = program.take(program.u16());
  auto doc = udf_io::parse_udf(doc_bytes);
  if (!doc) {
    const std::string& xml = fallback_content_xml();
    doc = udf_io::parse_udf({reinterpret_cast<const uint8_t*>(xml.data()), xml.size()});
  }
  if (!doc) {
    std::abort();
  }
  if (!editable_inlines(doc->elements)) {
    return 0;
  }
  Editor ed(std::move(*doc));
  // A document as read need not be one the editor keeps consistent; only
  // documents that pass the checker are edited.
  ed.move_doc_start(false);
  if (editor_testing::check_document(ed)) {
    return 0;
  }
  const std::vector<uint8_t> before = save(ed);
  const auto& ops = operations();
  // The oldest snapshot: while it stays the oldest, no step was dropped from
  // the history (its caps count steps and the memory they hold).
  const editor_core::Snapshot* oldest = nullptr;
  bool whole_history = true;
  for (std::size_t i = 0; i < kMaxOperations && !program.done(); ++i) {
    const uint8_t which = program.u8();
    ops[which % ops.size()](ed, program);
    if (!ed.undo_history().empty()) {
      if (oldest == nullptr) {
        oldest = &ed.undo_history().front();
      } else if (oldest != &ed.undo_history().front()) {
        whole_history = false;
      }
    } else if (oldest != nullptr) {
      whole_history = false; // undone to the start: later steps begin anew
    }
    if (const auto problem = editor_testing::check_document(ed)) {
      fail("operation", std::to_string(which % ops.size()) + ": " + *problem, ed);
    }
    if (i % kReopenEvery == kReopenEvery - 1) {
      check_reopens(ed);
    }
  }
  check_reopens(ed);
  // With the whole history kept, undoing every step gives the document as it
  // was saved at the start.
  if (!whole_history) {
    return 0;
  }
  while (ed.can_undo()) {
    ed.undo_step();
  }
  if (save(ed) != before) {
    fail("undo", "undoing every step did not give the saved bytes back", ed);
  }
  return 0;
}
