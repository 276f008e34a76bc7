// Seeded random editing: thousands of steps over documents of every kind,
// operations drawn from a table of named edits. After every step the
// structural checker must pass; saved documents must open again; undoing a
// round must give back the bytes saved before it and redoing it the bytes
// saved after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/utf.h"
#include "editor-core/blocks.h"
#include "editor-core/editor.h"
#include "editor-core/formatting.h"
#include "editor-core/locate.h"
#include "editor-core/offsets.h"
#include "editor-core/tables.h"
#include "editor-core/testing/checker.h"
#include "editor-core/testing/raw_state.h"
#include "editor-core/tests/text_doc.h"
#include "editor-core/text_list.h"
#include "editor-core/typing_hint.h"
#include "layout/caret.h"
#include "layout/document.h"
#include "layout/line_cache.h"
#include "layout/tests/engine_fixtures.h"
#include "layout/tests/test_fonts.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"
#include "udf-model/page_number.h"

#ifndef NR_WASM_TEST
#include <unistd.h>
#endif

using editor_core::Editor;
using editor_core::Offset;
using editor_core::Range;
namespace um = udf_model;

namespace {

// Fixed algorithm: the same steps in both targets, as long as no call takes
// two draws among its arguments (their order of evaluation is unspecified).
using Rng = std::mt19937;

std::size_t pick(Rng& rng, std::size_t n) {
  return n == 0 ? 0 : rng() % n;
}

Offset chars_of(const Editor& ed) {
  return base::utf8_char_count(ed.document().text);
}
Offset any_offset(const Editor& ed, Rng& rng) {
  return pick(rng, chars_of(ed) + 1);
}

// A fault an operation found in what it did (beyond the structure the checker
// sees); the driver stops on it as on a checker problem.
std::optional<std::string>& op_problem() {
  static std::optional<std::string> problem;
  return problem;
}
void report(std::string text) {
  if (!op_problem()) {
    op_problem() = std::move(text);
  }
}

// Pictures, barcodes and formulas (media) and field runs of the document,
// and the media lying wholly inside [lo, hi).
std::size_t count_media(const Editor& ed, Offset lo = 0, Offset hi = ~Offset{0}) {
  std::size_t n = 0;
  editor_core::for_each_paragraph(std::as_const(ed.document().elements),
                                  [&](const um::Paragraph& p) {
                                    for (const auto& item : p.inlines) {
                                      const auto* o = item.other();
                                      n += o && (o->name == "image" || o->name == "barcode") &&
                                                   o->start >= lo && o->start + o->length <= hi
                                               ? 1
                                               : 0;
                                    }
                                  });
  return n;
}
std::size_t count_fields(const Editor& ed) {
  std::size_t n = 0;
  editor_core::for_each_paragraph(std::as_const(ed.document().elements),
                                  [&](const um::Paragraph& p) {
                                    for (const auto& item : p.inlines) {
                                      n += item.run() && item.run()->is_field() ? 1 : 0;
                                    }
                                  });
  return n;
}

// Paragraph spans of table cells at any depth.
std::vector<editor_core::ParaSpan> cell_spans(const Editor& ed) {
  std::vector<editor_core::ParaSpan> out;
  for (const auto& span : editor_core::paragraph_spans(ed.document().elements)) {
    if (std::holds_alternative<editor_core::CellPath>(span.path)) {
      out.push_back(span);
    }
  }
  return out;
}

// A case change keeps every picture, barcode, formula and field.
void change_case_checked(Editor& ed, uint8_t mode) {
  const std::size_t media = count_media(ed);
  const std::size_t fields = count_fields(ed);
  ed.change_case(editor_core::case_mode_from_code(mode));
  if (count_media(ed) != media || count_fields(ed) != fields) {
    report("change case changed the media (" + std::to_string(media) + " -> " +
           std::to_string(count_media(ed)) + ") or fields (" + std::to_string(fields) + " -> " +
           std::to_string(count_fields(ed)) + ")");
  }
}

// ---- fixtures ----

// Appends the text of each element as it is made, so elements made in text
// order address the right characters.
struct DocBuilder {
  um::Document doc = [] {
    um::Document d = um::Document::blank();
    d.elements.clear();
    return d;
  }();
  Offset at = 0;

  um::Run run(const std::string& text, um::CharStyle style = {}, um::AttrMap attrs = {}) {
    um::Run r;
    r.style = std::move(style);
    r.start = at;
    r.length = base::utf8_char_count(text);
    r.attrs = std::move(attrs);
    doc.text += text;
    at += r.length;
    return r;
  }
  um::Paragraph para(const std::string& text) {
    um::Paragraph p;
    p.inlines.push_back(run(text));
    return p;
  }
  um::Paragraph empty() {
    doc.text += "\n";
    ++at;
    return {};
  }
  // A "header" or "footer" block of paragraphs.
  um::OtherElement region(std::string_view name, const std::vector<std::string>& texts) {
    um::OtherElement block{std::string(name), {}, {}};
    for (const std::string& text : texts) {
      block.children.push_back(para(text));
    }
    return block;
  }
  um::OtherElement page_break() {
    doc.text += "\n";
    ++at;
    return {std::string(um::kPageBreakName), {}, {}};
  }
  um::Table make_table(const std::vector<std::vector<std::string>>& cells) {
    um::Table t;
    t.column_count = static_cast<uint16_t>(cells.empty() ? 0 : cells[0].size());
    t.attrs["border"] = "borderCell";
    for (const auto& row_texts : cells) {
      um::TableRow row;
      for (const auto& text : row_texts) {
        um::TableCell cell;
        if (text.empty()) {
          cell.elements.push_back(empty());
        } else {
          cell.elements.push_back(para(text));
        }
        row.cells.push_back(std::move(cell));
      }
      t.rows.push_back(std::move(row));
    }
    return t;
  }
};

um::CharStyle bold() {
  um::CharStyle s;
  s.bold = true;
  return s;
}
um::CharStyle italic_big() {
  um::CharStyle s;
  s.italic = true;
  s.size = 16.0f;
  s.family = "Arial";
  return s;
}

struct Fixture {
  const char* name;
  std::function<um::Document()> make;
  Offset caret = 0; // where the caret starts (inside the body's bounds)
};

um::Document mixed_runs() {
  DocBuilder b;
  um::Paragraph p1;
  p1.inlines.push_back(b.run("Davacı "));
  p1.inlines.push_back(b.run("Ahmet Yılmaz", bold()));
  p1.inlines.push_back(b.run(" ile davalı "));
  p1.inlines.push_back(
      b.run("ŞİRKET", {}, {{"$ename", "field"}, {"fieldName", "davali"}, {"fieldType", "0"}}));
  p1.inlines.push_back(b.run(" arasındaki dava.\n", italic_big()));
  b.doc.elements.push_back(std::move(p1));
  b.doc.elements.push_back(b.para("İkinci paragraf: ğüşıöç ĞÜŞİÖÇ.\n"));
  b.doc.elements.push_back(b.empty());
  um::Paragraph p3;
  p3.style.alignment = 3;
  p3.inlines.push_back(b.run("Son ", bold()));
  p3.inlines.push_back(b.run("paragraf\n"));
  b.doc.elements.push_back(std::move(p3));
  return b.doc;
}

um::Document with_table() {
  DocBuilder b;
  b.doc.elements.push_back(b.para("Tablo öncesi\n"));
  b.doc.elements.push_back(b.make_table({{"A1\n", "B1\n"}, {"", "B2 uzun hücre\n"}}));
  b.doc.elements.push_back(b.para("Tablo sonrası\n"));
  return b.doc;
}

um::Document with_header_footer() {
  DocBuilder b;
  b.doc.elements.push_back(b.region(um::kHeaderName, {"T.C. ANKARA MAHKEMESİ\n"}));
  b.doc.elements.push_back(b.para("Gövde bir\n"));
  b.doc.elements.push_back(b.para("Gövde iki\n"));
  b.doc.elements.push_back(b.region(um::kFooterName, {"Sayfa altı\n"}));
  return b.doc;
}

um::Document with_page_breaks() {
  DocBuilder b;
  b.doc.elements.push_back(b.para("Birinci sayfa\n"));
  b.doc.elements.push_back(b.page_break());
  b.doc.elements.push_back(b.para("İkinci sayfa\n"));
  b.doc.elements.push_back(b.page_break());
  b.doc.elements.push_back(b.page_break());
  b.doc.elements.push_back(b.para("Dördüncü\n"));
  return b.doc;
}

um::Document with_typed_lists() {
  DocBuilder b;
  b.doc.elements.push_back(b.para("Liste:\n"));
  b.doc.elements.push_back(b.para("1.\tBirinci madde\n"));
  b.doc.elements.push_back(b.para("2.\tİkinci madde\n"));
  b.doc.elements.push_back(b.para("1.1.\tAlt madde\n"));
  b.doc.elements.push_back(b.para("a)\tHarf\n"));
  b.doc.elements.push_back(b.para("\xE2\x80\xA2\tMadde imi\n"));
  b.doc.elements.push_back(b.para("Bitti.\n"));
  return b.doc;
}

// A tiny PNG as base64, repeated past the shared-text threshold so that it is
// held as a shared value as real pictures are.
std::string picture_base64() {
  std::string s = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAA"
                  "AABJRU5ErkJggg==";
  return s;
}

um::Document with_picture() {
  DocBuilder b;
  um::Paragraph p;
  p.inlines.push_back(b.run("Resim: "));
  um::OtherInline img;
  img.name = "image";
  img.start = b.at;
  img.length = 1;
  img.attrs["imageData"] = um::SharedText(picture_base64());
  img.attrs["width"] = "20.0";
  img.attrs["height"] = "20.0";
  b.doc.text += "\xC2\xB8"; // the media placeholder
  ++b.at;
  p.inlines.push_back(std::move(img));
  p.inlines.push_back(b.run(" altyazı\n"));
  b.doc.elements.push_back(std::move(p));
  b.doc.elements.push_back(b.para("Sonraki satır\n"));
  return b.doc;
}

// Tables nested in cells: one at the end of a cell after its paragraph, one
// that is a cell's only element.
um::Document nested_tables() {
  DocBuilder b;
  b.doc.elements.push_back(b.para("Önce\n"));
  um::Table outer;
  outer.column_count = 2;
  outer.attrs["border"] = "borderCell";
  um::TableRow first;
  um::TableCell with_nested;
  with_nested.elements.push_back(b.para("Dış hücre\n"));
  with_nested.elements.push_back(b.make_table({{"iç bir\n", "iç iki\n"}, {"", "iç dört\n"}}));
  first.cells.push_back(std::move(with_nested));
  um::TableCell plain;
  plain.elements.push_back(b.para("B1\n"));
  first.cells.push_back(std::move(plain));
  um::TableRow second;
  um::TableCell text_cell;
  text_cell.elements.push_back(b.para("C1\n"));
  second.cells.push_back(std::move(text_cell));
  um::TableCell only_table;
  only_table.elements.push_back(b.make_table({{"derin\n"}}));
  second.cells.push_back(std::move(only_table));
  outer.rows = {std::move(first), std::move(second)};
  b.doc.elements.push_back(std::move(outer));
  b.doc.elements.push_back(b.para("Sonra\n"));
  return b.doc;
}

// The body is one table, between a header and a footer.
um::Document table_only_body() {
  DocBuilder b;
  b.doc.elements.push_back(b.region(um::kHeaderName, {"Üst\n"})); // 0..4
  b.doc.elements.push_back(b.make_table({{"", "B1\n"}, {"A2 uzun\n", ""}}));
  b.doc.elements.push_back(b.region(um::kFooterName, {"Alt\n"}));
  return b.doc;
}

// A header, then a body that opens with a page break, then a footer.
um::Document header_then_page_break() {
  DocBuilder b;
  b.doc.elements.push_back(b.region(um::kHeaderName, {"Başlık\n"})); // 0..7
  b.doc.elements.push_back(b.page_break());                          // 7
  b.doc.elements.push_back(b.para("Gövde\n"));
  b.doc.elements.push_back(b.para("İkinci\n"));
  b.doc.elements.push_back(b.region(um::kFooterName, {"Son\n"}));
  return b.doc;
}

// Page numbers alone in a footer without paragraphs, a header without any.
um::Document page_numbers_alone() {
  DocBuilder b;
  b.doc.elements.push_back(um::OtherElement{std::string(um::kHeaderName), {}, {}});
  b.doc.elements.push_back(b.para("Birinci sayfa\n"));
  b.doc.elements.push_back(b.page_break());
  b.doc.elements.push_back(b.para("İkinci sayfa\n"));
  b.doc.elements.push_back(b.empty());
  b.doc.elements.push_back(b.para("Son\n"));
  b.doc.elements.push_back(editor_test::page_number_footer());
  return b.doc;
}

// A footer without paragraphs between body paragraphs: a deletion across it
// still joins them.
um::Document textless_between() {
  DocBuilder b;
  b.doc.elements.push_back(b.para("Önce\n"));
  b.doc.elements.push_back(b.empty());
  b.doc.elements.push_back(um::OtherElement{std::string(um::kFooterName), {}, {}});
  b.doc.elements.push_back(b.para("Sonra\n"));
  b.doc.elements.push_back(b.page_break());
  b.doc.elements.push_back(b.para("En son\n"));
  return b.doc;
}

// A table with a row that holds no cells.
um::Document empty_row() {
  DocBuilder b;
  b.doc.elements.push_back(b.para("Önce\n"));
  um::Table t = b.make_table({{"A1\n", "B1\n"}});
  t.rows.emplace_back(); // no cells
  um::Table rest = b.make_table({{"A3\n", ""}});
  t.rows.push_back(std::move(rest.rows.front()));
  b.doc.elements.push_back(std::move(t));
  b.doc.elements.push_back(b.para("Sonra\n"));
  return b.doc;
}

const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> list = {
      {"blank", [] { return um::Document::blank(); }},
      {"mixed_runs", mixed_runs},
      {"table", with_table},
      {"header_footer", with_header_footer, 22},
      {"page_breaks", with_page_breaks},
      {"typed_lists", with_typed_lists},
      {"picture", with_picture},
      {"nested_tables", nested_tables},
      {"table_only_body", table_only_body, 4},
      {"header_page_break", header_then_page_break, 8},
      {"empty_row", empty_row},
      {"page_numbers_alone", page_numbers_alone, 3},
      {"textless_between", textless_between, 2},
  };
  return list;
}

// ---- the operation table ----

// Every operation named here must exist: call it directly (a guard that
// skips missing ones would hide a renamed operation from the driver).
struct Op {
  const char* name;
  std::function<void(Editor&, Rng&)> run;
};

// "ß" and "ﬁ" lengthen in upper case, so case changes take their longer path.
const char* const kTypedChars[] = {"a", "b", "ş", "İ", "ı", "ğ", " ", "Ü", "7", ".", "x", "ß", "ﬁ"};
const char* const kListCodes[] = {"1.", "1)", "a.",           "A)",
                                  "i.", "I)", "\xE2\x80\xA2", "\xE2\x80\x93"};

const char* const kSearchQueries[] = {"a", "İ", "ı", "e ", "\n", "madde"};
const char* const kReplacements[] = {"", "X", "ß", "a\nb", "madde madde"};

const std::vector<Op>& operations() {
  static const std::vector<Op> ops = {
      {"type", [](auto& ed, Rng& r) { ed.insert(kTypedChars[pick(r, std::size(kTypedChars))]); }},
      {"type word", [](auto& ed, Rng&) { ed.insert("deneme "); }},
      {"type lines", [](auto& ed, Rng&) { ed.insert("bir\niki"); }},
      {"enter", [](auto& ed, Rng&) { ed.press_enter(); }},
      {"enter in list",
       [](auto& ed, Rng&) {
         ed.press_enter();
         ed.continue_text_list();
       }},
      {"page break", [](auto& ed, Rng&) { ed.insert_page_break(); }},
      {"backspace", [](auto& ed, Rng&) { ed.backspace(); }},
      {"delete", [](auto& ed, Rng&) { ed.delete_forward(); }},
      {"word back", [](auto& ed, Rng&) { ed.delete_word_back(); }},
      {"word forward", [](auto& ed, Rng&) { ed.delete_word_forward(); }},
      {"caret", [](auto& ed, Rng& r) { ed.set_caret(any_offset(ed, r)); }},
      {"click", [](auto& ed, Rng& r) { ed.click_caret(any_offset(ed, r)); }},
      {"select",
       [](auto& ed, Rng& r) {
         const Offset a = any_offset(ed, r);
         ed.set_selection(a, any_offset(ed, r));
       }},
      {"extend", [](auto& ed, Rng& r) { ed.extend_to(any_offset(ed, r)); }},
      {"left", [](auto& ed, Rng& r) { ed.move_left(pick(r, 3) == 0); }},
      {"right", [](auto& ed, Rng& r) { ed.move_right(pick(r, 3) == 0); }},
      {"word left", [](auto& ed, Rng& r) { ed.move_word_left(pick(r, 2) == 0); }},
      {"word right", [](auto& ed, Rng& r) { ed.move_word_right(pick(r, 2) == 0); }},
      {"doc start", [](auto& ed, Rng& r) { ed.move_doc_start(pick(r, 2) == 0); }},
      {"doc end", [](auto& ed, Rng& r) { ed.move_doc_end(pick(r, 2) == 0); }},
      {"select word", [](auto& ed, Rng& r) { ed.select_word_at(any_offset(ed, r)); }},
      {"select line", [](auto& ed, Rng& r) { ed.select_line_at(any_offset(ed, r)); }},
      {"text list", [](auto& ed, Rng& r) { ed.insert_text_list(pick(r, 2) == 0); }},
      {"text list format",
       [](auto& ed, Rng& r) {
         const auto format = editor_core::text_list::ListFormat::from_code(kListCodes[pick(r, 8)]);
         ed.insert_text_list_fmt(*format);
       }},
      {"clear text list", [](auto& ed, Rng&) { ed.clear_text_list(); }},
      {"list indent",
       [](auto& ed, Rng& r) { ed.text_list_indent(pick(r, 2) == 0 ? 1 : -1); }},
      {"char style",
       [](auto& ed, Rng& r) {
         namespace cm = editor_core::char_mutation;
         const editor_core::CharMutation muts[] = {
             cm::set_bold(pick(r, 2) == 0), cm::set_italic(true), cm::toggle_strikethrough(),
             cm::toggle_superscript(), cm::change_size(pick(r, 2) == 0 ? 2.0f : -3.0f),
             cm::set_family("Arial"), cm::set_colors(0xCC0000, std::nullopt), cm::clear()};
         // With any selected character (a cell selection whose first cell is
         // empty included) the runs change: one undo step, no caret style.
         const auto ranges = ed.selection_ranges();
         const bool any = std::any_of(ranges.begin(), ranges.end(),
                                      [](const Range& x) { return x.first < x.second; });
         const bool markers = !ed.linked_list_markers().empty();
         const std::size_t steps = ed.undo_history().size();
         ed.apply_char_style(muts[pick(r, 8)]);
         if (any && !markers && ed.undo_history().size() == steps) {
           report("formatting a selection changed no run");
         }
       }},
      {"paragraph style",
       [](auto& ed, Rng& r) {
         namespace pm = editor_core::para_mutation;
         const editor_core::ParaMutation muts[] = {
             pm::align(uint8_t(pick(r, 4))), pm::change_indent(pick(r, 2) == 0 ? 18.0f : -20.0f),
             pm::set_tab(static_cast<float>(pick(r, 200)), 0, std::nullopt),
             pm::remove_tab(static_cast<float>(pick(r, 200))), pm::clear()};
         ed.apply_paragraph_style(muts[pick(r, 5)]);
       }},
      {"clear formatting", [](auto& ed, Rng&) { ed.clear_formatting(); }},
      {"tab",
       [](auto& ed, Rng&) {
         // As the front end types a tab: one undo group around the insertion.
         ed.begin_undo_group();
         ed.insert("\t");
         ed.end_undo_group();
       }},
      {"insert table",
       [](auto& ed, Rng& r) {
         const std::size_t rows = 1 + pick(r, 3);
         ed.insert_table(rows, 1 + pick(r, 3));
       }},
      {"insert row", [](auto& ed, Rng& r) { ed.insert_row(pick(r, 2) == 0); }},
      {"delete row", [](auto& ed, Rng&) { ed.delete_row(); }},
      {"insert column", [](auto& ed, Rng& r) { ed.insert_column(pick(r, 2) == 0); }},
      {"delete column", [](auto& ed, Rng&) { ed.delete_column(); }},
      {"merge cells",
       [](auto& ed, Rng& r) {
         // From the caret a few characters on, often into the next cell.
         const Offset a = ed.head();
         ed.set_selection(a, std::min<Offset>(a + 1 + pick(r, 12), chars_of(ed)));
         ed.merge_cells();
       }},
      {"split cell", [](auto& ed, Rng&) { ed.split_cell(); }},
      {"delete table", [](auto& ed, Rng& r) {
         if (pick(r, 4) == 0) { // rarely, so that tables live long enough to edit
           ed.delete_table();
         }
       }},
      {"cell tab", [](auto& ed, Rng& r) { ed.cell_tab(pick(r, 3) != 0); }},
      {"cell enter", [](auto& ed, Rng&) { ed.cell_enter(); }},
      {"select table part",
       [](auto& ed, Rng& r) {
         switch (pick(r, 4)) {
         case 0: ed.select_cell(); break;
         case 1: ed.select_row(); break;
         case 2: ed.select_column(); break;
         default: ed.select_table(); break;
         }
       }},
      {"table borders",
       [](auto& ed, Rng& r) {
         const char* const modes[] = {"borderCell", "borderTable", "borderRow", "borderNone"};
         ed.set_table_border(modes[pick(r, 4)]);
         const bool first = pick(r, 2) == 0;
         ed.set_table_border_style(first, 0xCC3300, pick(r, 2) == 0, 0.5f);
       }},
      {"cell background",
       [](auto& ed, Rng& r) { ed.set_cell_background(pick(r, 3) != 0, 0xEEDDCC); }},
      {"column weights",
       [](auto& ed, Rng& r) {
         const float weights[] = {1.0f, 2.5f, 0.75f, 4.0f, 1.0f, 3.0f};
         ed.set_table_column_spans(std::span<const float>(weights, 1 + pick(r, 6)));
       }},
      {"table width",
       [](auto& ed, Rng& r) {
         const bool on = pick(r, 3) != 0;
         ed.set_table_preferred_width(on, static_cast<float>(pick(r, 120)));
       }},
      {"change case", [](auto& ed, Rng& r) { change_case_checked(ed, uint8_t(pick(r, 6))); }},
      {"change case over media",
       [](auto& ed, Rng& r) {
         // Around a picture, barcode, formula or field, with a letter that
         // lengthens in upper case inside the range.
         std::vector<Range> items;
         editor_core::for_each_paragraph(std::as_const(ed.document().elements), [&](const um::Paragraph& p) {
           for (const auto& item : p.inlines) {
             if (item.other() != nullptr || (item.run() && item.run()->is_field())) {
               items.emplace_back(item.start(), item.start() + item.length());
             }
           }
         });
         if (items.empty()) {
           return;
         }
         const Range at = items[pick(r, items.size())];
         ed.set_caret(at.first);
         ed.insert("ß");
         const Offset lo = at.first > 3 ? at.first - 3 : 0;
         ed.set_selection(lo, std::min<Offset>(at.second + 4, chars_of(ed)));
         change_case_checked(ed, uint8_t(pick(r, 5)));
       }},
      {"find next",
       [](auto& ed, Rng& r) {
         const char* query = kSearchQueries[pick(r, 6)];
         ed.search(query, pick(r, 2) == 0);
         ed.find_next();
       }},
      {"find prev",
       [](auto& ed, Rng& r) {
         const char* query = kSearchQueries[pick(r, 6)];
         ed.search(query, pick(r, 2) == 0);
         ed.find_prev();
       }},
      {"replace",
       [](auto& ed, Rng& r) {
         ed.search(kSearchQueries[pick(r, 6)], false);
         ed.find_next();
         ed.replace_current(kReplacements[pick(r, 5)]);
       }},
      {"replace all",
       [](auto& ed, Rng& r) {
         const char* query = kSearchQueries[pick(r, 6)];
         ed.search(query, pick(r, 2) == 0);
         ed.replace_all(kReplacements[pick(r, 5)]);
       }},
      {"replace all across lines",
       [](auto& ed, Rng& r) {
         // A match with a line feed inside runs over a paragraph end; when
         // it runs from a cell into the next cell or out of the table it
         // cannot be removed whole and must not be replaced (nor counted).
         const char* const queries[] = {"1\nB", "1\nA", "e\nT", "\nSo", "a\nS", "k\nİ"};
         const std::string query = queries[pick(r, 6)];
         const std::string replacement = pick(r, 2) == 0 ? "" : "#";
         ed.search(query, true);
         const int64_t before = static_cast<int64_t>(chars_of(ed));
         const auto n = static_cast<int64_t>(ed.replace_all(replacement));
         const int64_t grown = static_cast<int64_t>(chars_of(ed)) - before;
         const int64_t expected = n * (static_cast<int64_t>(base::utf8_char_count(replacement)) -
                                       static_cast<int64_t>(base::utf8_char_count(query)));
         if (grown != expected) {
           report(std::to_string(n) + " replacements of \"" + query + "\" changed the length by " +
                  std::to_string(grown));
         }
       }},
      {"delete a body selection",
       [](auto& ed, Rng& r) {
         // A selection that starts in body text (or on a page break's line
         // feed) loses the characters of body paragraphs before the first
         // table, header or footer text in it.
         // Often from the body's first position (after a header, where a
         // page break may open the body).
         const auto bounds = ed.body_caret_bounds();
         const Offset a = bounds && pick(r, 2) == 0 ? bounds->first : any_offset(ed, r);
         ed.set_selection(a, std::min<Offset>(a + 1 + pick(r, 6), chars_of(ed)));
         const auto [lo, hi] = ed.selection_bounds();
         const auto spans = editor_core::paragraph_spans(ed.document().elements);
         bool lo_in_body = ed.region() == editor_core::Region::Body;
         Offset deletable = 0;
         for (const auto& span : spans) {
           const bool top = std::holds_alternative<editor_core::TopLevelPath>(span.path);
           if (!top && span.start <= lo && lo < span.end) {
             lo_in_body = false;
           }
         }
         Offset stop = hi;
         for (const auto& span : spans) {
           if (!std::holds_alternative<editor_core::TopLevelPath>(span.path) && span.start >= lo) {
             stop = std::min(stop, span.start);
           }
         }
         for (const auto& span : spans) {
           if (std::holds_alternative<editor_core::TopLevelPath>(span.path)) {
             const Offset s0 = std::max(span.start, lo);
             const Offset e0 = std::min({span.end > 0 ? span.end - 1 : 0, stop, hi});
             deletable += e0 > s0 ? e0 - s0 : 0;
           }
         }
         const Offset before = chars_of(ed);
         const std::size_t how = pick(r, 3);
         switch (how) {
         case 0: ed.delete_forward(); break;
         case 1: ed.backspace(); break;
         default: ed.insert("q"); break;
         }
         const Offset inserted = how == 2 ? 1 : 0;
         if (lo_in_body && deletable > 0 && chars_of(ed) + deletable > before + inserted) {
           report("deleting a selection from " + std::to_string(lo) + " kept " +
                  std::to_string(chars_of(ed) + deletable - before - inserted) +
                  " of its body characters");
         }
       }},
      {"hyperlink",
       [](auto& ed, Rng& r) { ed.apply_hyperlink(pick(r, 3) == 0 ? " " : "https://x.tr"); }},
      {"autolink",
       [](auto& ed, Rng&) {
         ed.insert("www.adalet.gov.tr ");
         ed.autolink_at_caret();
       }},
      {"bullet", [](auto& ed, Rng&) { ed.toggle_bullet(); }},
      {"numbered", [](auto& ed, Rng&) { ed.toggle_numbered(); }},
      {"list level",
       [](auto& ed, Rng& r) { ed.change_list_level(pick(r, 2) == 0 ? 1 : -1); }},
      {"number type",
       [](auto& ed, Rng& r) {
         ed.set_list_number_type(pick(r, 2) == 0 ? "" : "NUMBER_TYPE_ROMAN_BIG_DOT");
       }},
      {"autocorrect list",
       [](auto& ed, Rng& r) {
         ed.insert(pick(r, 2) == 0 ? "1. " : "- ");
         ed.autocorrect_list_at_caret();
       }},
      {"convert lists", [](auto& ed, Rng& r) { ed.convert_all_lists(pick(r, 2) == 0); }},
      {"copy and paste",
       [](auto& ed, Rng& r) {
         // The editor's own copy pasted back at another place, lists in any
         // mode; it carries every picture, barcode and formula it covers.
         const auto [lo, hi] = ed.selection_bounds();
         const std::size_t copied = ed.extra_ranges().empty() ? count_media(ed, lo, hi) : 0;
         auto blocks = ed.selected_blocks();
         std::size_t carried = 0;
         bool table = false;
         for (const auto& b : blocks) {
           table = table || b.table() != nullptr;
           if (const auto* p = b.para()) {
             for (const auto& seg : p->runs) {
               carried += seg.media.empty() ? 0 : 1;
             }
           }
         }
         if (ed.extra_ranges().empty() && !table && carried != copied) {
           report("the copy carries " + std::to_string(carried) + " of " + std::to_string(copied) +
                  " media");
         }
         ed.set_caret(any_offset(ed, r));
         const std::size_t before = count_media(ed);
         const bool into_cell = !cell_spans(ed).empty() &&
                                editor_core::table_text::caret_cell(ed).has_value();
         ed.insert_fragment_blocks_as(std::move(blocks),
                                     static_cast<Editor::PasteLists>(pick(r, 3)));
         if (!table && !into_cell && count_media(ed) != before + carried) {
           report("pasting " + std::to_string(carried) + " media gave " +
                  std::to_string(count_media(ed) - before));
         }
       }},
      {"caret into a cell",
       [](auto& ed, Rng& r) {
         // Tables nested or not, so that the table edits find a cell.
         const auto cells = cell_spans(ed);
         if (!cells.empty()) {
           ed.set_caret(cells[pick(r, cells.size())].start);
         }
       }},
      {"cell rectangle",
       [](auto& ed, Rng& r) {
         // From one cell into a cell of another row of a table: a
         // rectangular cell selection.
         const auto cells = cell_spans(ed);
         if (cells.size() < 2) {
           return;
         }
         const auto& a = cells[pick(r, cells.size())];
         const auto& b = cells[pick(r, cells.size())];
         ed.set_caret(a.start);
         ed.extend_to(b.start);
         // Then, often, format it at once.
         if (pick(r, 2) == 0) {
           const auto ranges = ed.selection_ranges();
           const bool any = std::any_of(ranges.begin(), ranges.end(),
                                        [](const Range& x) { return x.first < x.second; });
           const std::size_t steps = ed.undo_history().size();
           ed.apply_char_style(editor_core::char_mutation::set_bold(pick(r, 2) == 0));
           if (any && ed.linked_list_markers().empty() && ed.undo_history().size() == steps) {
             report("formatting a cell selection changed no run");
           }
         }
       }},
      {"rich copy and paste",
       [](auto& ed, Rng& r) {
         // The desktop's rich copy: styled segments, media included.
         const auto segments = ed.selected_runs();
         ed.set_caret(any_offset(ed, r));
         ed.paste_runs(segments);
       }},
      {"paste fragment",
       [](auto& ed, Rng& r) {
         // Paragraphs with a style and a list, then a table with weights;
         // sometimes an empty paragraph around the table.
         um::CharStyle bold;
         bold.bold = true;
         um::ParagraphStyle numbered;
         numbered.numbered = true;
         numbered.alignment = 2;
         Editor::PastePara styled;
         styled.runs = {{"yapış", bold, {}}, {"tır\tma", {}, {}}};
         styled.style = numbered;
         styled.list_code = pick(r, 2) == 0 ? "a)" : "\xE2\x80\xA2";
         styled.level = uint8_t(1 + pick(r, 3));
         Editor::PastePara plain;
         plain.runs = {{"düz", {}, {}}};
         Editor::PasteTable table;
         const std::size_t rows = 1 + pick(r, 3);
         for (std::size_t i = 0; i < rows; ++i) {
           table.rows.push_back({{plain}, {styled, plain}});
         }
         table.weights = {1.0f, 2.0f};
         table.border = "borderNone";
         std::vector<Editor::PasteBlock> blocks;
         switch (pick(r, 4)) {
         case 0: blocks = {plain}; break;
         case 1: blocks = {styled, plain}; break;
         case 2: blocks = {table}; break;
         default: blocks = {plain, table, Editor::PastePara{}, styled}; break;
         }
         ed.insert_fragment_blocks_as(std::move(blocks),
                                     static_cast<Editor::PasteLists>(pick(r, 3)));
       }},
      {"tab grid",
       [](auto& ed, Rng& r) {
         if (pick(r, 2) == 0) {
           ed.apply_word_tab_grid();
         } else {
           ed.extend_tab_grid(static_cast<float>(pick(r, 100)));
         }
       }},
      {"enter region",
       [](auto& ed, Rng& r) {
         const auto which = uint8_t(pick(r, 3));
         const bool flag = pick(r, 2) == 0;
         ed.enter_region(static_cast<udf_model::Region>(which), flag, static_cast<uint32_t>(any_offset(ed, r)));
       }},
      {"exit region",
       [](auto& ed, Rng& r) {
         const bool flag = pick(r, 2) == 0;
         ed.exit_region(flag, static_cast<uint32_t>(any_offset(ed, r)));
       }},
      {"page number",
       [](auto& ed, Rng& r) {
         editor_core::PageNumberSpec spec;
         spec.align = uint8_t(pick(r, 4));
         spec.two = pick(r, 2) == 0;
         spec.hide_first = pick(r, 2) == 0;
         spec.start = static_cast<int64_t>(pick(r, 5)) - 1;
         spec.size = static_cast<float>(pick(r, 90));
         spec.prefix = pick(r, 2) == 0 ? "Sayfa " : "";
         ed.set_page_number(spec);
       }},
      {"toggle page number", [](auto& ed, Rng&) { ed.toggle_page_number(); }},
      {"page format",
       [](auto& ed, Rng& r) {
         const auto m = [&] { return static_cast<double>(pick(r, 80)) - 10; };
         const auto size = uint8_t(pick(r, 12));
         const auto orientation = uint8_t(pick(r, 2));
         double v[6];
         for (double& x : v) {
           x = m();
         }
         ed.set_page_format(size, orientation, v[0], v[1], v[2], v[3], v[4], v[5]);
       }},
      {"background",
       [](auto& ed, Rng& r) {
         ed.set_bg_image(pick(r, 2) == 0
                             ? um::build_bg_image_attrs("", "iVBORw0KGgo=", 1, 1, 1, 1)
                             : std::nullopt);
       }},
      {"add style",
       [](auto& ed, Rng& r) {
         const char* const names[] = {"Başlık", "default", " Alt ", "hvl-default", ""};
         ed.add_style(names[pick(r, 5)], std::string_view("Etiket"), {{"bold", "true"}});
       }},
      {"delete style",
       [](auto& ed, Rng& r) {
         const char* const names[] = {"Başlık", "Alt", "hvl-default"};
         ed.delete_style(names[pick(r, 3)]);
       }},
      {"apply style",
       [](auto& ed, Rng& r) {
         ed.apply_paragraph_resolver(pick(r, 3) == 0 ? std::nullopt
                                                     : std::optional<std::string_view>("Başlık"));
       }},
      {"insert picture",
       [](auto& ed, Rng& r) {
         switch (pick(r, 4)) {
         case 0: ed.insert_image_exact("iVBORw0KGgo=", 40, 30); break;
         case 1: ed.insert_image_max("iVBORw0KGgo=", 2000, 100, static_cast<float>(pick(r, 300))); break;
         case 2: ed.insert_barcode("NR-42"); break;
         default: ed.insert_formula("iVBORw0KGgo=", 20, 10, "x^2", 12, 2.5f); break;
         }
       }},
      {"picture edit",
       [](auto& ed, Rng& r) {
         // Mostly a media placeholder, sometimes any offset.
         std::vector<Offset> media;
         const std::u32string chars = base::decode_utf8_lossy(ed.document().text);
         for (Offset i = 0; i < chars.size(); ++i) {
           if (chars[i] == U'\u00B8') {
             media.push_back(i);
           }
         }
         const Offset at = media.empty() || pick(r, 4) == 0 ? any_offset(ed, r)
                                                             : media[pick(r, media.size())];
         switch (pick(r, 4)) {
         case 0: ed.resize_image(at, 50, 5); break;
         case 1: ed.toggle_image_border(at); break;
         case 2: ed.set_formula(at, "iVBORw0KGgo=", 30, 12, "\\frac{1}{2}", 11, 3); break;
         default: ed.wrap_image_in_table(at, uint8_t(pick(r, 2))); break;
         }
       }},
      {"undo", [](Editor& ed, Rng&) { ed.undo_step(); }},
      {"redo", [](Editor& ed, Rng&) { ed.redo_step(); }},
  };
  return ops;
}

std::vector<uint8_t> save(const Editor& ed) {
  auto bytes = udf_io::write::write_udf(ed.document());
  EXPECT_TRUE(bytes.has_value());
  return bytes ? *bytes : std::vector<uint8_t>{};
}

// Saves and opens again; the opened document must be consistent too, and
// show what the one in memory shows.
void expect_reopens(const Editor& ed, const std::string& where) {
  const auto bytes = save(ed);
  auto doc = udf_io::parse_udf(bytes);
  ASSERT_TRUE(doc.has_value()) << where << ": the saved document does not open";
  const Editor reopened(std::move(*doc));
  editor_testing::CheckOptions options;
  options.check_selection = false; // a new editor's caret is 0 until it is placed
  const auto problem = editor_testing::check_document(reopened, options);
  ASSERT_FALSE(problem) << where << ": reopened document: " << *problem;
  ASSERT_EQ(editor_testing::describe_content(reopened), editor_testing::describe_content(ed))
      << where << ": the reopened document differs from the one in memory\n"
      << editor_testing::describe_document(ed);
}

// The content.xml of the editor's document: what a save writes.
std::string saved_xml(const Editor& ed) {
  return udf_io::write::write_content_xml(ed.document());
}

void clear_history(Editor& ed) {
  editor_testing::raw(ed).undo_.clear();
  editor_testing::raw(ed).undo_costs_.clear();
  editor_testing::raw(ed).undo_cost_sum_ = 0;
  editor_testing::raw(ed).redo_.clear();
}

constexpr uint32_t kSeeds[] = {1, 7, 2024, 31337, 4242};
constexpr int kRounds = 3;
constexpr int kStepsPerRound = 200; // below the 500-step cap, so a round undoes whole

// A further check after every step: a problem, or nothing.
using StepCheck = std::function<std::optional<std::string>(const Editor&)>;

// What the change log says changed since state `version` (when it says
// anything) against the document before and after: the unchanged elements
// at either end equal (those at the end moved by the character shift), and
// so do the bytes it keeps and the sizes it adds.
std::optional<std::string> log_problem(const um::Document& before, uint64_t version,
                                       const Editor& ed) {
  const auto change = editor_core::locate::changes_since(editor_core::internal::state(ed), version);
  if (!change) {
    return std::nullopt;
  }
  const um::Document& after = ed.document();
  const auto say = [](const std::string& what) {
    return std::optional<std::string>("the change log is wrong: " + what);
  };
  if (static_cast<int64_t>(before.text.size()) + change->bytes !=
          static_cast<int64_t>(after.text.size()) ||
      static_cast<int64_t>(before.elements.size()) + change->tops !=
          static_cast<int64_t>(after.elements.size()) ||
      static_cast<int64_t>(base::utf8_char_count(before.text)) + change->chars !=
          static_cast<int64_t>(base::utf8_char_count(after.text))) {
    return say("sizes");
  }
  const std::size_t limit = std::min(before.elements.size(), after.elements.size());
  if (change->head_tops > limit || change->tail_tops > limit - std::min(limit, change->head_tops) ||
      change->head_bytes + change->tail_bytes > std::min(before.text.size(), after.text.size())) {
    return say("more kept than there is");
  }
  for (std::size_t i = 0; i < change->head_tops; ++i) {
    if (!(before.elements[i] == after.elements[i])) {
      return say("element " + std::to_string(i) + " at the start changed");
    }
  }
  for (std::size_t t = 1; t <= change->tail_tops; ++t) {
    std::vector<um::Element> moved{before.elements[before.elements.size() - t]};
    editor_core::shift_starts(moved, 0, change->chars);
    if (!(moved.front() == after.elements[after.elements.size() - t])) {
      return say("element " + std::to_string(t) + " from the end changed");
    }
  }
  if (before.text.compare(0, change->head_bytes, after.text, 0, change->head_bytes) != 0 ||
      before.text.compare(before.text.size() - change->tail_bytes, change->tail_bytes, after.text,
                          after.text.size() - change->tail_bytes, change->tail_bytes) != 0) {
    return say("kept bytes changed");
  }
  return std::nullopt;
}

// The document index after a step: a kept one that claims to describe the
// document must equal one built afresh; then it is built, as the toolbar's
// queries after every key build it, so that the next step can use it.
std::optional<std::string> index_problem(const Editor& ed) {
  const auto problem = editor_core::locate::problem(editor_core::internal::state(ed));
  editor_core::locate::tidy_index(editor_core::internal::state(ed));
  return problem;
}

// Runs one fixture with one seed; true when every check held.
void drive(const Fixture& fixture, uint32_t seed, const std::vector<Op>& ops,
           const StepCheck& step_check = {}) {
  Editor ed(fixture.make());
  editor_testing::place_caret(ed, fixture.caret);
  {
    const auto problem = editor_testing::check_document(ed);
    ASSERT_FALSE(problem) << fixture.name << ": fixture itself: " << *problem;
  }
  Rng rng(seed);
  std::vector<const char*> recent;
  for (int round = 0; round < kRounds; ++round) {
    clear_history(ed);
    const std::vector<uint8_t> before = save(ed);
    for (int step = 0; step < kStepsPerRound; ++step) {
      const Op& op = ops[pick(rng, ops.size())];
      recent.push_back(op.name);
      if (recent.size() > 12) {
        recent.erase(recent.begin());
      }
      const std::string state_before = editor_testing::describe_document(ed);
      const std::string xml_before = saved_xml(ed);
      const um::Document doc_before = ed.document();
      const uint64_t version_before = editor_core::internal::state(ed).doc_version_;
      const std::size_t steps_before = ed.undo_history().size();
      const Offset length_before = chars_of(ed);
      const uint64_t generation_before = ed.edit_generation();
      op_problem().reset();
      op.run(ed, rng);
      auto problem = editor_testing::check_document(ed);
      if (!problem && op_problem()) {
        problem = op_problem();
      }
      // A save marks clean only the generation it wrote: a change that does
      // not advance it would be taken for saved.
      if (!problem && ed.edit_generation() == generation_before && saved_xml(ed) != xml_before) {
        problem = "the document changed but its edit generation did not";
      }
      if (!problem) {
        problem = index_problem(ed);
      }
      if (!problem) {
        problem = log_problem(doc_before, version_before, ed);
      }
      if (!problem && step_check) {
        problem = step_check(ed);
      }
      // The anchor of a cell selection points into text that has moved.
      if (!problem && ed.cell_anchor() && chars_of(ed) != length_before) {
        problem = "an edit left the cell selection's anchor behind";
      }
      if (problem) {
        std::string trail;
        for (const char* n : recent) {
          trail += std::string(" ") + n + ";";
        }
        FAIL() << fixture.name << " seed " << seed << " round " << round << " step " << step
               << " after \"" << op.name << "\": " << *problem << "\n  last operations:" << trail
               << "\nbefore:\n"
               << state_before << "after:\n"
               << editor_testing::describe_document(ed);
      }
      // An edit that recorded one new undo step (typing that joined the step
      // before records none): undoing it gives the bytes saved before it,
      // redoing it the bytes after it.
      if (ed.undo_history().size() == steps_before + 1 && !ed.can_redo() &&
          std::string_view(op.name) != "undo" && std::string_view(op.name) != "redo") {
        const std::string xml_after = saved_xml(ed);
        ed.undo_step();
        ASSERT_EQ(saved_xml(ed), xml_before)
            << fixture.name << " seed " << seed << " round " << round << " step " << step
            << ": undoing \"" << op.name << "\" did not give the bytes before it";
        ed.redo_step();
        ASSERT_EQ(saved_xml(ed), xml_after)
            << fixture.name << " seed " << seed << " round " << round << " step " << step
            << ": redoing \"" << op.name << "\" did not give the bytes after it";
      }
      if (step % 25 == 24) {
        expect_reopens(ed, std::string(fixture.name) + " seed " + std::to_string(seed) + " step " +
                               std::to_string(step));
      }
    }
    // Steps the round undid at its end are redone first, so that "after" is
    // the state that redoing the whole history must reach.
    while (ed.can_redo()) {
      ed.redo_step();
      const auto problem = editor_testing::check_document(ed);
      ASSERT_FALSE(problem) << fixture.name << " seed " << seed << " pending redo: " << *problem;
    }
    const std::vector<uint8_t> after = save(ed);
    std::size_t undone = 0;
    while (ed.can_undo()) {
      ed.undo_step();
      ++undone;
      const auto problem = editor_testing::check_document(ed);
      ASSERT_FALSE(problem) << fixture.name << " seed " << seed << " undo " << undone << ": "
                            << *problem;
    }
    ASSERT_EQ(save(ed), before) << fixture.name << " seed " << seed << " round " << round
                                << ": undoing everything did not restore the saved bytes";
    while (ed.can_redo()) {
      ed.redo_step();
      const auto problem = editor_testing::check_document(ed);
      ASSERT_FALSE(problem) << fixture.name << " seed " << seed << " redo: " << *problem;
    }
    ASSERT_EQ(save(ed), after) << fixture.name << " seed " << seed << " round " << round
                               << ": redoing everything did not restore the saved bytes";
  }
}

// The text-editing core alone (typing, Enter, deletions, caret and
// selection, formatting, typed lists, Tab, undo and redo), so that its
// faults and the undo round trip show apart from the other areas.
const std::vector<Op>& core_operations() {
  static const std::vector<Op> ops = [] {
    const std::string_view names[] = {"type",
                                      "type word",
                                      "type lines",
                                      "enter",
                                      "enter in list",
                                      "page break",
                                      "backspace",
                                      "delete",
                                      "word back",
                                      "word forward",
                                      "caret",
                                      "click",
                                      "select",
                                      "extend",
                                      "left",
                                      "right",
                                      "word left",
                                      "word right",
                                      "doc start",
                                      "doc end",
                                      "select word",
                                      "select line",
                                      "text list",
                                      "text list format",
                                      "clear text list",
                                      "list indent",
                                      "char style",
                                      "paragraph style",
                                      "clear formatting",
                                      "tab",
                                      "undo",
                                      "redo"};
    std::vector<Op> out;
    for (const Op& op : operations()) {
      if (std::find(std::begin(names), std::end(names), op.name) != std::end(names)) {
        out.push_back(op);
      }
    }
    return out;
  }();
  return ops;
}

TEST(RandomEdit, CoreEditsEveryFixtureAndSeed) {
  EXPECT_EQ(core_operations().size(), 32u); // every name above is in the table
  for (const auto& fixture : fixtures()) {
    for (uint32_t seed : kSeeds) {
      SCOPED_TRACE(std::string(fixture.name) + " seed " + std::to_string(seed) + " (core)");
      drive(fixture, seed, core_operations());
    }
  }
}

// 400 steps on every fixture and seed, from the fixture's caret: one in
// `core_one_in` a random core edit, else `step`; after each, `check` and the
// document's own checks.
void mixed_steps(std::size_t core_one_in,
                 const std::function<void(Editor&, Rng&, const std::string& where)>& step,
                 const std::function<std::optional<std::string>(const Editor&)>& check) {
  for (const auto& fixture : fixtures()) {
    for (uint32_t seed : kSeeds) {
      Editor ed(fixture.make());
      editor_testing::place_caret(ed, fixture.caret);
      Rng rng(seed);
      for (int n = 0; n < 400; ++n) {
        const std::string where = std::string(fixture.name) + " seed " + std::to_string(seed) +
                                  " step " + std::to_string(n);
        if (pick(rng, core_one_in) == 0) {
          const Op& op = core_operations()[pick(rng, core_operations().size())];
          op.run(ed, rng);
        } else {
          step(ed, rng, where);
          if (::testing::Test::HasFatalFailure()) {
            return;
          }
        }
        const auto problem = check(ed);
        ASSERT_FALSE(problem) << where << ": " << *problem;
        const auto document = editor_testing::check_document(ed);
        ASSERT_FALSE(document) << where << ": " << *document;
      }
    }
  }
}

// Runs of typing with the other core edits between them: every typed
// character gives exactly the document and caret that the general insertion
// gives on a copy that has no typing run to go on from, and a typing hint the
// next keystroke would use agrees with one computed afresh.
TEST(RandomEdit, TypingRunsEqualTheGeneralInsertion) {
  mixed_steps(
      5,
      [](Editor& ed, Rng& rng, const std::string& where) {
        const char* typed = kTypedChars[pick(rng, std::size(kTypedChars))];
        Editor general = ed;
        editor_testing::raw(general).typing_ = false;
        editor_core::internal::Blocks::insert_general(general, typed);
        ed.insert(typed);
        ASSERT_TRUE(ed.document() == general.document())
            << where << ": typing \"" << typed << "\" gave another document";
        ASSERT_EQ(ed.head(), general.head()) << where;
        ASSERT_EQ(ed.anchor(), general.anchor()) << where;
      },
      [](const Editor& ed) {
        return editor_core::typing_hint::problem(editor_core::internal::state(ed));
      });
}

// Enter, Backspace and Delete among the other core edits: each key gives
// exactly the document, caret, deletion kind and undo step that the general
// operation gives on a copy whose index calls the document untidy (so that
// no key there goes the quick way); and many keys went the quick way.
TEST(RandomEdit, KeysEqualTheGeneralOperation) {
  using editor_core::internal::state;
  const auto untidy = [](Editor& ed) {
    editor_core::DocIndex index;
    index.built = true;
    index.version = state(ed).doc_version_;
    index.bytes = ed.document().text.size();
    index.top_count = ed.document().elements.size();
    editor_testing::raw(ed).doc_index_ = index;
  };
  const std::function<void(Editor&)> keys[] = {
      [](Editor& ed) {
        ed.press_enter();
        ed.continue_text_list(); // as the engine's Enter
      },
      [](Editor& ed) { ed.backspace(); },
      [](Editor& ed) { ed.delete_forward(); },
  };
  const auto same_step = [](const editor_core::Snapshot& a, const editor_core::Snapshot& b) {
    return a.text() == b.text() && a.elements() == b.elements() && a.chars == b.chars &&
           a.anchor == b.anchor && a.head == b.head && a.region == b.region;
  };
  std::size_t quick = 0;
  mixed_steps(
      3,
      [&](Editor& ed, Rng& rng, const std::string& where) {
        const std::size_t key = pick(rng, std::size(keys));
        editor_core::locate::tidy_index(state(ed)); // as the toolbar's queries leave it
        Editor general = ed;
        untidy(general);
        keys[key](general);
        keys[key](ed);
        const auto& log = state(ed).changes_;
        quick += !log.empty() && log.back().after == state(ed).doc_version_ ? 1 : 0;
        ASSERT_TRUE(ed.document() == general.document())
            << where << ": key " << key << " gave another document\n"
            << editor_testing::describe_document(ed) << "general:\n"
            << editor_testing::describe_document(general);
        ASSERT_EQ(ed.head(), general.head()) << where << " key " << key;
        ASSERT_EQ(ed.anchor(), general.anchor()) << where << " key " << key;
        ASSERT_EQ(ed.last_delete(), general.last_delete()) << where << " key " << key;
        ASSERT_EQ(ed.typing(), general.typing()) << where << " key " << key;
        ASSERT_EQ(ed.undo_history().size(), general.undo_history().size()) << where;
        ASSERT_TRUE(ed.undo_history().empty() ||
                    same_step(ed.undo_history().back(), general.undo_history().back()))
            << where << ": key " << key << " recorded another undo step";
      },
      [](const Editor& ed) { return index_problem(ed); });
  EXPECT_GT(quick, 2000u) << quick;
}

TEST(RandomEdit, EveryFixtureAndSeed) {
  for (const auto& fixture : fixtures()) {
    for (uint32_t seed : kSeeds) {
      SCOPED_TRACE(std::string(fixture.name) + " seed " + std::to_string(seed));
      drive(fixture, seed, operations()); // each run stops at its own first failure
    }
  }
}

// Field-for-field equality of two layouts, floats by their bits.
bool bits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}
template <typename List, typename F> bool all_same(const List& a, const List& b, F same) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i], b[i])) {
      return false;
    }
  }
  return true;
}
bool same_fill(const layout::FillRect& a, const layout::FillRect& b) {
  return bits(a.x, b.x) && bits(a.y, b.y) && bits(a.w, b.w) && bits(a.h, b.h) && a.color == b.color;
}
bool same_page(const layout::Page& a, const layout::Page& b) {
  const auto glyph = [](const layout::PlacedGlyph& x, const layout::PlacedGlyph& y) {
    return bits(x.x, y.x) && bits(x.advance, y.advance) && x.offset == y.offset &&
           x.glyph == y.glyph;
  };
  const auto run = [&](const layout::GlyphRun& x, const layout::GlyphRun& y) {
    return x.family == y.family && bits(x.size, y.size) && x.bold == y.bold &&
           x.italic == y.italic && x.color == y.color && x.background == y.background &&
           bits(x.baseline, y.baseline) && x.base == y.base && all_same(x.glyphs, y.glyphs, glyph);
  };
  const auto rule = [](const layout::RuleLine& x, const layout::RuleLine& y) {
    return bits(x.x0, y.x0) && bits(x.y0, y.y0) && bits(x.x1, y.x1) && bits(x.y1, y.y1) &&
           bits(x.width, y.width) && x.color == y.color;
  };
  const auto object = [](const layout::PlacedObject& x, const layout::PlacedObject& y) {
    return x.image.view() == y.image.view() && x.barcode == y.barcode && x.offset == y.offset &&
           bits(x.x, y.x) && bits(x.y, y.y) && bits(x.w, y.w) && bits(x.h, y.h) &&
           bits(x.descent, y.descent);
  };
  const auto border = [](const layout::BorderBox& x, const layout::BorderBox& y) {
    return bits(x.x, y.x) && bits(x.y, y.y) && bits(x.w, y.w) && bits(x.h, y.h) &&
           bits(x.width, y.width) && x.color == y.color && x.sides == y.sides;
  };
  const auto anchor = [](const layout::CaretAnchor& x, const layout::CaretAnchor& y) {
    return x.offset == y.offset && bits(x.x0, y.x0) && bits(x.x1, y.x1) && bits(x.top, y.top) &&
           bits(x.height, y.height) && bits(x.baseline, y.baseline);
  };
  const auto grid = [](const layout::TableGrid& x, const layout::TableGrid& y) {
    return all_same(x.col_edges, y.col_edges, bits) &&
           all_same(x.rows, y.rows,
                    [](const layout::GridRow& r, const layout::GridRow& q) {
                      return r.row == q.row && bits(r.top, q.top) && bits(r.bottom, q.bottom);
                    }) &&
           x.table == y.table && bits(x.top, y.top) && bits(x.bottom, y.bottom);
  };
  const auto cell = [](const layout::CellRect& x, const layout::CellRect& y) {
    return x.offset == y.offset && bits(x.x0, y.x0) && bits(x.x1, y.x1) && bits(x.y0, y.y0) &&
           bits(x.y1, y.y1);
  };
  const auto lead = [](const layout::LineLead& x, const layout::LineLead& y) {
    return x.offset == y.offset && bits(x.baseline, y.baseline) && bits(x.x, y.x);
  };
  const bool backgrounds =
      a.background.has_value() == b.background.has_value() &&
      (!a.background ||
       (a.background->source.index() == b.background->source.index() &&
        bits(a.background->x, b.background->x) && bits(a.background->y, b.background->y) &&
        bits(a.background->w, b.background->w) && bits(a.background->h, b.background->h)));
  return a.base == b.base && all_same(a.fills, b.fills, same_fill) &&
         all_same(a.runs, b.runs, run) && all_same(a.rules, b.rules, rule) &&
         all_same(a.objects, b.objects, object) && all_same(a.borders, b.borders, border) &&
         all_same(a.anchors, b.anchors, anchor) && all_same(a.overlays, b.overlays, same_fill) &&
         all_same(a.tables, b.tables, grid) && all_same(a.cells, b.cells, cell) &&
         all_same(a.leads, b.leads, lead) && backgrounds;
}
bool same_layout(const layout::LayoutResult& a, const layout::LayoutResult& b) {
  return a.watermark == b.watermark && bits(a.page_width, b.page_width) &&
         bits(a.page_height, b.page_height) && bits(a.margin_left, b.margin_left) &&
         bits(a.margin_top, b.margin_top) && bits(a.margin_right, b.margin_right) &&
         bits(a.margin_bottom, b.margin_bottom) && bits(a.body_top, b.body_top) &&
         bits(a.body_bottom, b.body_bottom) && bits(a.watermark_opacity, b.watermark_opacity) &&
         all_same(a.pages, b.pages, same_page);
}

// Field-for-field equality of two caret indexes, lookup included; the name
// of the first part that differs, or nothing.
std::optional<std::string> caret_difference(const layout::CaretIndex& a,
                                            const layout::CaretIndex& b) {
  const auto stop = [](const layout::CaretStop& x, const layout::CaretStop& y) {
    return x.offset == y.offset && bits(x.x, y.x) && bits(x.x_end, y.x_end);
  };
  const auto lead = [](const layout::CaretLead& x, const layout::CaretLead& y) {
    return x.offset == y.offset && bits(x.x, y.x);
  };
  const auto line = [&](const layout::CaretLine& x, const layout::CaretLine& y) {
    return all_same(x.stops, y.stops, stop) && all_same(x.leads, y.leads, lead) &&
           x.page == y.page && bits(x.top, y.top) && bits(x.height, y.height) &&
           bits(x.baseline, y.baseline) && x.start == y.start && x.end == y.end &&
           bits(x.x0, y.x0) && bits(x.x1, y.x1) && x.in_cell == y.in_cell &&
           x.on_glyph_line == y.on_glyph_line;
  };
  const auto cell = [](const layout::CaretCell& x, const layout::CaretCell& y) {
    return x.page == y.page && x.rect.offset == y.rect.offset && bits(x.rect.x0, y.rect.x0) &&
           bits(x.rect.x1, y.rect.x1) && bits(x.rect.y0, y.rect.y0) && bits(x.rect.y1, y.rect.y1);
  };
  const auto span = [](const layout::XSpan& x, const layout::XSpan& y) {
    return bits(x.x0, y.x0) && bits(x.x1, y.x1);
  };
  const auto column = [&](const std::optional<layout::XSpan>& x,
                          const std::optional<layout::XSpan>& y) {
    return x.has_value() == y.has_value() && (!x || span(*x, *y));
  };
  const auto equal = [](auto x, auto y) { return x == y; };
  const auto spans = [&](const std::vector<layout::XSpan>& x, const std::vector<layout::XSpan>& y) {
    return all_same(x, y, span);
  };
  const layout::CaretLookup& p = a.lookup;
  const layout::CaretLookup& q = b.lookup;
  const std::pair<const char*, bool> parts[] = {
      {"lines", all_same(a.lines, b.lines, line)},
      {"cells", all_same(a.cells, b.cells, cell)},
      {"lookup counts", p.line_count == q.line_count && p.cell_count == q.cell_count},
      {"lookup bounds", p.bounds == q.bounds},
      {"lookup holders", p.glyph_holder == q.glyph_holder && p.holder == q.holder},
      {"lookup dead", p.dead == q.dead},
      {"lookup by start", p.by_start == q.by_start && p.widest_before == q.widest_before},
      {"lookup columns", all_same(p.columns, q.columns, column)},
      {"lookup pages", p.page_lines == q.page_lines && p.page_cells == q.page_cells &&
                           all_same(p.page_free, q.page_free, equal) &&
                           all_same(p.page_columns, q.page_columns, spans)},
      {"lookup page offsets", p.page_low == q.page_low && p.page_high == q.page_high},
  };
  for (const auto& [name, same] : parts) {
    if (!same) {
      return std::string("incremental caret index differs from a fresh one: ") + name;
    }
  }
  return std::nullopt;
}

// The first line where two layout dumps differ, or nothing when equal.
std::optional<std::string> first_difference(const std::string& got, const std::string& want) {
  if (got == want) {
    return std::nullopt;
  }
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) {
    ++at;
  }
  const auto line_of = [&](const std::string& s) {
    const std::size_t b = s.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = b == std::string::npos || at == 0 ? 0 : b + 1;
    return s.substr(from, s.find('\n', from) - from);
  };
  return "incremental layout differs from the full layout:\n  incremental: " + line_of(got) +
         "\n  full:        " + line_of(want);
}

// Lays out after every step of a drive as the engine does, incrementally
// (now and then afresh, as after opening; after logged edits told what
// stayed) and compares the layout and the caret index updated in place with
// a full layout and a fresh index; counts what the incremental side reused.
struct IncrementalCheck {
  layout_test::TestFonts fonts;
  layout::LayoutOptions plain;
  layout::LayoutOptions wide = [] {
    layout::LayoutOptions o;
    o.word_spacing = 0.25f;
    o.line_height_scale = 1.5f;
    return o;
  }();
  layout::LineCache cache;
  layout::CaretCache caret_cache;
  std::optional<layout::LayoutResult> last;
  layout::CaretIndex last_index;
  uint32_t step = 0;
  uint64_t laid_out = 0;
  std::size_t reused_pages = 0;
  std::size_t taken_over = 0;
  std::size_t moved_pages = 0;
  std::size_t caret_moved_pages = 0; // indexed from the moved lines of other pages
  std::size_t caret_moved_tail = 0;  // moved lines whose lookup was taken over
  std::size_t hinted = 0;
  std::size_t page_count_changes = 0; // of hinted relayouts
  std::size_t skeletons_moved = 0;    // paragraphs past the budget moved whole
  // The cache's budgets when set (a small document then passes them).
  std::optional<std::pair<std::size_t, std::size_t>> budgets;
  // Each described relayout is previewed first, and the preview's pages are
  // to be that relayout's.
  bool preview = false;
  // The page numbers show the total: a preview's numbers are the last
  // layout's, so its pages are compared only where the count stayed.
  bool preview_total = false;
  std::size_t previews = 0;
  std::size_t previews_recounted = 0;
  std::size_t previews_unhinted = 0; // of relayouts not told what changed

  void restart() {
    cache = {};
    if (budgets) {
      cache.set_budgets(budgets->first, budgets->second);
    }
    caret_cache = {};
    last.reset();
    last_index = {};
    step = 0;
    laid_out = 0;
  }

  StepCheck step_check() {
    return [this](const Editor& ed) -> std::optional<std::string> {
      const layout::LayoutOptions& options = ++step % 50 < 45 ? plain : wide;
      const auto change = ed.changes_since(laid_out);
      const bool hint = last && step % 37 != 0 && change;
      const std::size_t pages_before = last ? last->pages.size() : 0;
      const auto edit_hint = [&] {
        return layout::EditHint{change->head_tops, change->tail_tops, change->head_bytes,
                                change->tail_bytes};
      };
      std::optional<layout::EditPreview> ahead;
      if (preview && last && step % 37 != 0) {
        ahead = change ? layout::preview_relayout(ed.document(), fonts, options, cache, *last,
                                                  edit_hint())
                       : layout::preview_relayout(ed.document(), fonts, options, cache, *last);
        previews_unhinted += ahead && !change ? 1 : 0;
      }
      layout::LayoutResult incremental =
          !last || step % 37 == 0
              ? layout::layout_document_with(ed.document(), fonts, options, &cache)
          : change
              ? layout::relayout_document(ed.document(), fonts, options, cache, std::move(*last),
                                          edit_hint())
              : layout::relayout_document(ed.document(), fonts, options, cache, std::move(*last));
      if (ahead && preview_total && incremental.pages.size() != pages_before) {
        ++previews_recounted;
        ahead.reset();
      }
      if (ahead) {
        ++previews;
        const auto pages = [&](std::vector<layout::Page> of) {
          layout::LayoutResult r;
          r.page_width = incremental.page_width;
          r.page_height = incremental.page_height;
          r.pages = std::move(of);
          return layout_test::dump_layout(r);
        };
        const std::size_t from = ahead->first_page;
        const std::size_t n = ahead->pages.size();
        if (from + n > incremental.pages.size()) {
          return "the preview holds pages past the relayout's last";
        }
        const auto at = [&](std::size_t p) {
          return incremental.pages.begin() + static_cast<std::ptrdiff_t>(p);
        };
        if (auto d =
                first_difference(pages(std::move(ahead->pages)), pages({at(from), at(from + n)}))) {
          return "preview from page " + std::to_string(from + 1) + ": " + *d;
        }
      }
      hinted += hint ? 1 : 0;
      page_count_changes += hint && incremental.pages.size() != pages_before ? 1 : 0;
      laid_out = ed.doc_version();
      last.reset();
      taken_over += cache.placed() < ed.document().elements.size() ? 1 : 0;
      skeletons_moved += cache.moved_skeletons();
      const layout::LayoutResult full = layout::layout_document_with(ed.document(), fonts, options);
      if (same_layout(incremental, full)) {
        // Pages taken over whole take their caret lines from the last index.
        last_index = layout::caret_index_with(incremental, caret_cache, cache.origins(),
                                              std::move(last_index));
        reused_pages += caret_cache.reused();
        caret_moved_pages += caret_cache.moved();
        caret_moved_tail += caret_cache.moved_tail();
        for (const auto& origin : cache.origins().pages) {
          moved_pages += origin ? 1 : 0;
        }
        last = std::move(incremental);
        return caret_difference(last_index, full.caret_index());
      }
      // The dump names the first record that differs.
      return first_difference(layout_test::dump_layout(incremental), layout_test::dump_layout(full))
          .value_or("incremental layout differs from the full layout");
    };
  }
};

// Relayout that reuses the line layout of the previous call gives, after
// every edit, exactly the layout of the document laid out afresh, and the
// caret index that reuses unchanged pages exactly a fresh one; the options
// change now and then, which must not reuse lines either.
TEST(RandomEdit, IncrementalLayoutEqualsFullLayout) {
  std::vector<Fixture> all = fixtures();
  // Over a page of long, numbered and tabbed paragraphs: edits move
  // paragraphs across the page end and renumber the lists after them.
  all.push_back({"pages",
                 [] {
                   DocBuilder b;
                   for (int i = 0; i < 24; ++i) {
                     std::string text = i % 9 == 4 ? "Madde\t" : "";
                     for (int w = 0; w < 3 + (i * 7) % 40; ++w) {
                       text += w % 5 == 3 ? "mahkemesince " : "davacı ";
                     }
                     um::Paragraph p;
                     p.inlines.push_back(b.run(text, i % 4 == 1 ? bold() : um::CharStyle{}));
                     p.inlines.push_back(b.run("son.\n", italic_big()));
                     p.style.numbered = i % 6 < 3;
                     p.style.alignment = static_cast<uint8_t>(i % 4);
                     p.style.space_below = static_cast<float>(i % 3) * 4.0f;
                     b.doc.elements.push_back(std::move(p));
                   }
                   return b.doc;
                 },
                 0});
  // Several pages under a header and a footer with "Sayfa x / y" numbers, a
  // table across a page end, numbered lists and page breaks: re-pagination
  // comes back in step at page breaks and paragraph ends, page counts change
  // the number fields on every page, and list numbers after an edit change.
  all.push_back({"paginated",
                 [] {
                   DocBuilder b;
                   // From the second page on: the first page has other body limits.
                   um::OtherElement header = b.region(um::kHeaderName, {"T.C. MAHKEMESİ\n"});
                   header.attrs["startPage"] = "2";
                   b.doc.elements.push_back(std::move(header));
                   for (int i = 0; i < 30; ++i) {
                     if (i == 8) {
                       std::vector<std::vector<std::string>> cells;
                       for (int r = 0; r < 14; ++r) {
                         cells.push_back({"Satır " + std::to_string(r) + "\n",
                                          r % 3 == 0 ? "davacı vekili dilekçesinde\n" : ""});
                       }
                       b.doc.elements.push_back(b.make_table(cells));
                     }
                     if (i % 11 == 10) {
                       b.doc.elements.push_back(b.page_break());
                     }
                     std::string text;
                     for (int w = 0; w < 4 + (i * 5) % 23; ++w) {
                       text += w % 4 == 1 ? "mahkemesince " : "davacı ";
                     }
                     um::Paragraph p;
                     p.inlines.push_back(b.run(text + "\n", i % 5 == 2 ? bold() : um::CharStyle{}));
                     p.style.numbered = i % 7 < 4;
                     p.style.space_below = static_cast<float>(i % 2) * 6.0f;
                     b.doc.elements.push_back(std::move(p));
                   }
                   um::OtherElement footer = b.region(um::kFooterName, {"Sayfa altı\n"});
                   footer.attrs["pageNumber-spec"] = "2088";
                   footer.attrs["pageNumber-foreStr"] = "Sayfa ";
                   footer.attrs["pageNumber-seperator"] = " / ";
                   b.doc.elements.push_back(std::move(footer));
                   return b.doc;
                 },
                 40});
  IncrementalCheck check;
  const auto drive_all = [&] {
    for (const auto& fixture : all) {
      for (uint32_t seed : {kSeeds[2]}) {
        SCOPED_TRACE(std::string(fixture.name) + " seed " + std::to_string(seed) + " (layout)");
        check.restart();
        drive(fixture, seed, operations(), check.step_check());
      }
    }
  };
  drive_all();
  // Pages were taken from the caret cache and elements from the previous
  // layout, or the comparison proved nothing.
  EXPECT_GT(check.reused_pages, 0u);
  EXPECT_GT(check.taken_over, 0u);
  EXPECT_GT(check.moved_pages, 0u);
  EXPECT_GT(check.hinted, 1000u) << check.hinted;
  // With no character kept, every paragraph keeps at most a skeleton of its
  // lines, which moves them only where nothing they were made of changed.
  EXPECT_EQ(check.skeletons_moved, 0u);
  check.budgets.emplace(0, std::size_t{1} << 19);
  drive_all();
  EXPECT_GT(check.skeletons_moved, 100u) << check.skeletons_moved;
}

// Enter, Backspace and Delete (with typing and caret moves between) near the
// start of running text and of pages ending in page breaks, where a line
// more or less moves every line after it and the last page comes and goes:
// after every key the relayout told what the key changed, and the caret
// index updated from the last one, equal a full layout and a fresh index.
TEST(RandomEdit, KeysAcrossPageCountChangesLayOutAsAFullLayout) {
  const auto running = [](int paragraphs, int break_every) {
    return [=] {
      DocBuilder b;
      for (int i = 0; i < paragraphs; ++i) {
        if (break_every > 0 && i % break_every == break_every - 1) {
          b.doc.elements.push_back(b.page_break());
        }
        std::string text;
        for (int w = 0; w < 6 + (i * 7) % 31; ++w) {
          text += w % 4 == 1 ? "mahkemesince " : "davacı ";
        }
        b.doc.elements.push_back(b.para(text + "\n"));
      }
      return b.doc;
    };
  };
  // Running text under a header, with lines that are moved whole and lines
  // that are placed again: bold words, underlined and superscript ones,
  // bullets, empty paragraphs and space above and below.
  const auto mixed = [] {
    DocBuilder b;
    b.doc.elements.push_back(b.region(um::kHeaderName, {"T.C. ANKARA MAHKEMESİ\n"}));
    for (int i = 0; i < 88; ++i) {
      um::Paragraph p;
      std::string text;
      for (int w = 0; w < 6 + (i * 5) % 23; ++w) {
        text += w % 3 == 1 ? "mahkemesince " : "davacı ";
      }
      p.inlines.push_back(b.run(text));
      if (i % 5 == 1) {
        p.inlines.push_back(b.run("kalın sözcük ", bold()));
      }
      if (i % 37 == 2) {
        um::CharStyle underline;
        underline.underline = true;
        p.inlines.push_back(b.run("altı çizili ", underline));
      }
      if (i % 41 == 3) {
        um::CharStyle up;
        up.superscript = true;
        p.inlines.push_back(b.run("üst ", up));
      }
      p.inlines.push_back(b.run(text + "\n"));
      p.style.space_above = i % 4 == 0 ? 6.0f : 0.0f;
      p.style.space_below = i % 6 == 0 ? 3.0f : 0.0f;
      p.style.bulleted = i % 23 == 5;
      b.doc.elements.push_back(std::move(p));
      if (i % 8 == 7) {
        b.doc.elements.push_back(b.empty());
      }
    }
    return b.doc;
  };
  const Fixture fixtures[] = {{"running text", running(44, 0), 5},
                              {"running text with mixed lines", mixed, 40},
                              {"pages ending in page breaks", running(40, 13), 5}};
  const auto near_start = [](Editor& ed, Rng& r) {
    ed.set_caret(static_cast<Offset>(pick(r, 400)));
  };
  const auto enter = [](Editor& ed, Rng&) {
    ed.press_enter();
    ed.continue_text_list(); // as the engine's Enter
  };
  const std::vector<Op> keys = {
      {"enter", enter},
      {"enter", enter},
      {"backspace", [](auto& ed, Rng&) { ed.backspace(); }},
      {"backspace", [](auto& ed, Rng&) { ed.backspace(); }},
      {"delete", [](auto& ed, Rng&) { ed.delete_forward(); }},
      {"type", [](auto& ed, Rng& r) { ed.insert(kTypedChars[pick(r, std::size(kTypedChars))]); }},
      {"caret near the start", near_start},
  };
  // Keys one after another, without the drive's undo and redo of each step
  // between (which the relayout is not told about), as a user types.
  IncrementalCheck check;
  const auto type_keys = [&](const Fixture& fixture, std::initializer_list<uint32_t> seeds,
                             int steps) {
    for (uint32_t seed : seeds) {
      check.restart();
      Editor ed(fixture.make());
      editor_testing::place_caret(ed, fixture.caret);
      const StepCheck same = check.step_check();
      Rng rng(seed);
      for (int step = 0; step < steps; ++step) {
        const Op& op = keys[pick(rng, keys.size())];
        op.run(ed, rng);
        auto problem = editor_testing::check_document(ed);
        if (!problem) {
          problem = same(ed);
        }
        ASSERT_FALSE(problem) << fixture.name << " seed " << seed << " step " << step << " after \""
                              << op.name << "\": " << *problem;
      }
    }
  };
  for (const Fixture& fixture : fixtures) {
    const std::size_t caret_moved_before = check.caret_moved_pages;
    const std::size_t caret_tail_before = check.caret_moved_tail;
    type_keys(fixture, {kSeeds[0], kSeeds[1]}, 800);
    // In running text the pages after a key are indexed from the lines moved
    // onto them (those next to a line placed again are indexed afresh), and
    // the lookup of the moved lines after the last line placed again is
    // taken over from the last index's.
    if (std::string_view(fixture.name).starts_with("running text")) {
      EXPECT_GT(check.caret_moved_pages, caret_moved_before + 100) << fixture.name;
      EXPECT_GT(check.caret_moved_tail, caret_tail_before + 100) << fixture.name;
    }
  }
  EXPECT_GT(check.page_count_changes, 50u) << check.page_count_changes;
  EXPECT_GT(check.moved_pages, 0u);
  EXPECT_GT(check.hinted, 1000u) << check.hinted;
  EXPECT_EQ(check.skeletons_moved, 0u); // within the budget every paragraph keeps an entry

  // Past the cache's character budget the paragraphs keep only skeletons of
  // their lines, which move them whole where they still stand; past the
  // skeletons' budget too they are broken afresh on every key.
  struct PastBudget {
    const char* name;
    std::size_t chars, skeleton_lines;
    bool moves; // whether skeletons are expected to move paragraphs
  };
  const PastBudget past[] = {{"entries for the first paragraphs", 900, std::size_t{1} << 19, true},
                             {"no entry at all", 0, std::size_t{1} << 19, true},
                             {"a few skeletons after them", 900, 60, true},
                             {"neither entries nor skeletons", 0, 0, false}};
  for (const PastBudget& budget : past) {
    check.budgets.emplace(budget.chars, budget.skeleton_lines);
    for (const Fixture& fixture : fixtures) {
      SCOPED_TRACE(std::string(fixture.name) + ", " + budget.name);
      const std::size_t moved_before = check.skeletons_moved;
      const std::size_t changes_before = check.page_count_changes;
      type_keys(fixture, {kSeeds[2]}, 300);
      if (budget.moves) {
        EXPECT_GT(check.skeletons_moved, moved_before + 300) << fixture.name;
      } else {
        EXPECT_EQ(check.skeletons_moved, moved_before) << fixture.name;
      }
      EXPECT_GT(check.page_count_changes, changes_before + 2) << fixture.name;
    }
  }
}

// The pages a preview gives ahead of the relayout after a key are that
// relayout's pages about the edit, and the relayout after the preview, which
// decodes nothing again, still equals a full layout, whether it is told what
// the key changed or compares the text itself: keys in running text,
// under a header and a footer with page numbers (which do not read the page
// count) from the second page on, with the verification footer, in a table
// and across page breaks; with page numbers that show the total, where the
// page count stayed (a preview shows the last layout's total).
TEST(RandomEdit, PreviewIsTheRelayoutsPagesAboutTheEdit) {
  const auto document = [](int break_every, bool table, bool total = false) {
    return [=] {
      DocBuilder b;
      um::OtherElement header = b.region(um::kHeaderName, {"T.C. MAHKEMESİ\n"});
      header.attrs["startPage"] = "2";
      b.doc.elements.push_back(std::move(header));
      for (int i = 0; i < 60; ++i) {
        if (break_every > 0 && i % break_every == break_every - 1) {
          b.doc.elements.push_back(b.page_break());
        }
        if (table && i == 9) {
          std::vector<std::vector<std::string>> cells;
          for (int r = 0; r < 12; ++r) {
            cells.push_back({"Satır " + std::to_string(r) + "\n", "davacı vekili\n"});
          }
          b.doc.elements.push_back(b.make_table(cells));
        }
        std::string text;
        for (int w = 0; w < 6 + (i * 7) % 31; ++w) {
          text += w % 4 == 1 ? "mahkemesince " : "davacı ";
        }
        um::Paragraph p;
        p.inlines.push_back(b.run(text + "\n", i % 5 == 2 ? bold() : um::CharStyle{}));
        p.style.numbered = i % 7 < 3;
        b.doc.elements.push_back(std::move(p));
      }
      um::OtherElement footer = b.region(um::kFooterName, {"Sayfa altı\n"});
      footer.attrs["pageNumber-spec"] = udf_model::page_number::format(
          udf_model::page_number::kWrittenBit | udf_model::page_number::kAlignCenter |
          (total ? udf_model::page_number::kTwoPart : 0u));
      b.doc.elements.push_back(std::move(footer));
      // The verification sentence and QR Code on every page.
      b.doc.raw_extras.push_back(udf_model::SharedText("<webID id=\"ID-49\"/>"));
      const std::string props = "<p><entry key=\"uyapdogrulamakodu\">ABC123</entry></p>";
      b.doc.extra_parts.push_back(
          um::ExtraPart{"documentproperties.xml", udf_model::SharedBytes(std::string_view(props))});
      return b.doc;
    };
  };
  const Fixture fixtures[] = {{"running text", document(0, false), 200},
                              {"a table", document(0, true), 900},
                              {"page breaks", document(17, false), 200},
                              {"numbers with the total", document(0, false, true), 200}};
  const std::vector<Op> keys = {
      {"enter", [](Editor& ed, Rng&) { ed.press_enter(); }},
      {"backspace", [](Editor& ed, Rng&) { ed.backspace(); }},
      {"delete", [](Editor& ed, Rng&) { ed.delete_forward(); }},
      {"type", [](Editor& ed, Rng& r) { ed.insert(kTypedChars[pick(r, std::size(kTypedChars))]); }},
      {"caret", [](Editor& ed, Rng& r) { ed.set_caret(static_cast<Offset>(pick(r, 3000))); }},
  };
  IncrementalCheck check;
  check.preview = true;
  check.plain.verification_footer = check.wide.verification_footer = true;
  for (const Fixture& fixture : fixtures) {
    check.preview_total = std::string_view(fixture.name) == "numbers with the total";
    for (uint32_t seed : {kSeeds[0], kSeeds[1]}) {
      check.restart();
      Editor ed(fixture.make());
      editor_testing::place_caret(ed, fixture.caret);
      const StepCheck same = check.step_check();
      Rng rng(seed);
      for (int step = 0; step < 300; ++step) {
        const Op& op = keys[pick(rng, keys.size())];
        op.run(ed, rng);
        const auto problem = same(ed);
        ASSERT_FALSE(problem) << fixture.name << " seed " << seed << " step " << step << " after \""
                              << op.name << "\": " << *problem;
      }
    }
  }
  EXPECT_GT(check.previews, 1000u) << check.previews;
  EXPECT_GT(check.previews_unhinted, 50u) << check.previews_unhinted;
  EXPECT_GT(check.previews_recounted, 0u); // the total did change under some
}

TEST(RandomEdit, FixturesSaveAndReopen) {
  for (const auto& fixture : fixtures()) {
    Editor ed(fixture.make());
    editor_testing::place_caret(ed, fixture.caret);
    const auto problem = editor_testing::check_document(ed);
    EXPECT_FALSE(problem) << fixture.name << ": " << problem.value_or("");
    expect_reopens(ed, fixture.name);
  }
}

// ---- the checker catches what it should ----

TEST(Checker, FindsBrokenDocuments) {
  struct Case {
    const char* name;
    std::function<void(Editor&)> damage;
    const char* expect; // a fragment of the message
  };
  const Case cases[] = {
      {"run past the text",
       [](Editor& ed) {
         editor_testing::raw(ed).doc_.elements[1].paragraph()->inlines[0].run()->length += 40;
       },
       "past the text"},
      {"overlapping inlines",
       [](Editor& ed) {
         editor_testing::raw(ed).doc_.elements[0].paragraph()->inlines[1].run()->start -= 1;
       },
       "before the end"},
      {"unowned characters",
       [](Editor& ed) {
         editor_testing::raw(ed).doc_.text.insert(0, "zz");
         for (auto& e : editor_testing::raw(ed).doc_.elements) {
           if (auto* p = e.paragraph()) {
             for (auto& i : p->inlines) {
               i.run()->start += 2;
             }
           }
         }
       },
       "nobody owns"},
      {"terminator missing",
       [](Editor& ed) {
         std::string& t = editor_testing::raw(ed).doc_.text;
         t[t.size() - 1] = 'x';
       },
       "line feed"},
      {"empty run left behind",
       [](Editor& ed) {
         auto& inl = editor_testing::raw(ed).doc_.elements[0].paragraph()->inlines;
         um::Run empty;
         empty.start = inl.back().start();
         inl.insert(inl.end() - 1, empty);
       },
       "is empty"},
      {"empty paragraph without its line feed",
       [](Editor& ed) {
         // Remove the empty paragraph's line feed but keep the paragraph.
         const std::size_t pos = ed.document().text.find("\n\n");
         editor_testing::raw(ed).doc_.text.erase(pos, 1);
         for (auto& i : editor_testing::raw(ed).doc_.elements[3].paragraph()->inlines) {
           i.run()->start -= 1;
         }
       },
       "not a line feed"},
      {"caret beyond the text", [](Editor& ed) { editor_testing::raw(ed).head_ = 10000; },
       "beyond the text"},
      {"no body",
       [](Editor& ed) {
         editor_testing::raw(ed).doc_.elements.clear();
         editor_testing::raw(ed).doc_.text.clear();
       },
       "no paragraph"},
  };
  for (const auto& c : cases) {
    Editor ed(mixed_runs());
    ASSERT_FALSE(editor_testing::check_document(ed));
    c.damage(ed);
    const auto problem = editor_testing::check_document(ed);
    ASSERT_TRUE(problem) << c.name;
    EXPECT_NE(problem->find(c.expect), std::string::npos) << c.name << ": " << *problem;
  }
}

TEST(Checker, RegionsAndBounds) {
  Editor ed(with_header_footer());
  editor_testing::place_caret(ed, 22);
  EXPECT_FALSE(editor_testing::check_document(ed));
  // The body's caret bounds start after the header's text.
  editor_testing::place_caret(ed, 0);
  auto problem = editor_testing::check_document(ed);
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("bounds"), std::string::npos) << *problem;
  editor_testing::raw(ed).region_ = editor_core::Region::Header;
  EXPECT_FALSE(editor_testing::check_document(ed));
  // Footer moved before the body: its text comes first.
  Editor swapped(with_header_footer());
  editor_testing::place_caret(swapped, 30);
  std::swap(editor_testing::raw(swapped).doc_.elements[1],
            editor_testing::raw(swapped).doc_.elements[3]);
  EXPECT_TRUE(editor_testing::check_document(swapped));
  // A footer opening with an empty paragraph owns that line feed: a body
  // caret on it is outside the body.
  DocBuilder b;
  b.doc.elements.push_back(b.para("Gövde\n")); // 0..5
  um::OtherElement footer{std::string(um::kFooterName), {}, {}};
  footer.children.push_back(b.empty()); // 6
  footer.children.push_back(b.para("Son\n"));
  b.doc.elements.push_back(std::move(footer));
  Editor leading(b.doc);
  editor_testing::place_caret(leading, 5);
  EXPECT_FALSE(editor_testing::check_document(leading));
  editor_testing::place_caret(leading, 6);
  problem = editor_testing::check_document(leading);
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("bounds"), std::string::npos) << *problem;
  editor_testing::raw(leading).region_ = editor_core::Region::Footer;
  EXPECT_FALSE(editor_testing::check_document(leading));
  // A blank document (empty text, one empty paragraph) is consistent.
  EXPECT_FALSE(editor_testing::check_document(Editor()));
}

#ifndef NR_WASM_TEST
// Peer check: the content.xml of edited documents is well-formed XML by
// libxml2's xmllint.
TEST(RandomEditPeer, ContentXmlIsWellFormed) {
  char tmpl[] = "/tmp/nr-random-edit-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  ASSERT_NE(dir, nullptr);
  int files = 0;
  for (const auto& fixture : fixtures()) {
    Editor ed(fixture.make());
    editor_testing::place_caret(ed, fixture.caret);
    Rng rng(99);
    const auto& ops = operations();
    for (int step = 0; step < 150; ++step) {
      ops[pick(rng, ops.size())].run(ed, rng);
    }
    const std::string xml = udf_io::write::write_content_xml(ed.document());
    const std::string path = std::string(dir) + "/" + fixture.name + ".xml";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(xml.data(), 1, xml.size(), f);
    std::fclose(f);
    const std::string cmd = "xmllint --noout '" + path + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << fixture.name << ": xmllint rejects " << path;
    if (rc == 0) {
      std::remove(path.c_str());
    }
    ++files;
  }
  EXPECT_EQ(files, static_cast<int>(fixtures().size()));
  rmdir(dir);
}
#endif

} // namespace
