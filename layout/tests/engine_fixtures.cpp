// Document builders, the seeded generator and the layout dump of the
// layout-engine tests.
#include "layout/tests/engine_fixtures.h"

#include <bit>
#include <cstdio>
#include <string>

#include "base/utf.h"

namespace layout_test {

namespace {

// Run offsets and lengths count characters, not bytes: "Şubat" is five characters but six bytes in
// UTF-8.
std::size_t char_count(std::string_view s) {
  return base::utf8_char_count(s);
}

// Words are picked by an index drawn modulo the size of this list, so adding, removing or
// reordering entries changes the text that a seed produces. The non-ASCII letters make byte and
// character offsets drift apart.
const char* const kWords[] = {"dava",    "mahkeme", "karar",  "Şubat",  "ığdır",    "tebliğ",
                              "123.456", "(ek)",    "vekili", "dosya;", "İstanbul", "esas",
                              "no:",     "2026",    "hâkim",  "ve",     "çözüm",    "A.Ş."};

// Writing the bits keeps differences that decimal printing could round away: 1.0f gives "
// 3f800000", and 0.0f and -0.0f come out as different text.
void put_float(std::string& out, float v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, " %08x", static_cast<unsigned>(std::bit_cast<uint32_t>(v)));
  out += buf;
}

// The largest value has 20 digits, so with the leading space and the terminator it fits the
// buffer.
void put_uint(std::string& out, uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, " %llu", static_cast<unsigned long long>(v));
  out += buf;
}

// The no-offset marker gets its own sign, so a glyph without a text position stands out from one
// with a numeric offset.
void put_offset(std::string& out, std::size_t v) {
  if (v == layout::kNoOffset) {
    out += " -";
  } else {
    put_uint(out, v);
  }
}

} // namespace

// The run is only returned; the caller has to put it into a paragraph. With "ab\n" already in the
// document, adding "ığ" gives start 3 and length 2.
udf_model::Run add_run(udf_model::Document& doc, std::string_view text,
                       udf_model::CharStyle style) {
  udf_model::Run r;
  r.style = std::move(style);
  // The start must be taken before the text is appended, or it would point past the run's own
  // characters.
  r.start = char_count(doc.text);
  r.length = char_count(text);
  doc.text += text;
  return r;
}

// The closing newline goes into the text after the run and belongs to no run, so an empty
// paragraph still takes up one character. The paragraph is not added to the document's elements;
// since its text is already appended, the caller should place paragraphs in the order they were
// built.
udf_model::Paragraph add_paragraph(udf_model::Document& doc, std::string_view text,
                                   udf_model::ParagraphStyle style, udf_model::CharStyle cs) {
  udf_model::Paragraph p;
  p.style = std::move(style);
  if (!text.empty()) {
    p.inlines.push_back(add_run(doc, text, std::move(cs)));
  }
  doc.text += "\n";
  return p;
}

// Cells are built row by row, left to right, so their text lies in the document in reading order;
// two rows append six paragraphs. With zero rows the table still has its three columns but no text
// is added. The caller attaches the table.
udf_model::Table numbered_table(udf_model::Document& doc, int rows) {
  udf_model::Table table;
  table.column_count = 3;
  for (int r = 0; r < rows; ++r) {
    udf_model::TableRow row;
    for (int c = 0; c < 3; ++c) {
      udf_model::TableCell cell;
      cell.elements.push_back(add_paragraph(
          doc, c == 0 ? std::to_string(r + 1) : "Davacı vekili dilekçesini tekrar etti."));
      row.cells.push_back(std::move(cell));
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

// The multiplication shapes only the returned value; the state keeps the shifted one. A zero state
// would stay zero for good, which is why the constructor replaces a zero seed.
uint64_t Rng::next() {
  s_ ^= s_ >> 12;
  s_ ^= s_ << 25;
  s_ ^= s_ >> 27;
  return s_ * 0x2545F4914F6CDD1Dull;
}

// A seed gives the same document as long as the draws happen in the same order, so a draw added,
// removed or moved here shifts everything generated after it. Each turn of the loop adds exactly
// one element, and page breaks use up a turn too.
udf_model::Document generated_document(uint64_t seed, int paragraphs) {
  Rng rng(seed);
  udf_model::Document doc;
  doc.styles = udf_model::Document::base_styles();
  const char* const families[] = {"Times New Roman", "Arial", "Courier New"};
  const float sizes[] = {8.0f, 10.0f, 11.0f, 12.0f, 14.0f, 18.0f};
  for (int i = 0; i < paragraphs; ++i) {
    // One draw settles the kind: 0 is a page break, 1 to 3 a bulleted paragraph, 4 to 6 a numbered
    // one, and 7 to 19 a plain one.
    const uint32_t kind = rng.below(20);
    if (kind == 0) {
      udf_model::OtherElement br;
      br.name = std::string(udf_model::kPageBreakName);
      // A page break adds nothing to the document text, so the offsets of later runs do not move.
      doc.elements.push_back(br);
      continue;
    }
    udf_model::Paragraph p;
    p.style.alignment = static_cast<uint8_t>(rng.below(4));
    p.style.left_indent = static_cast<float>(rng.below(5)) * 12.0f;
    p.style.right_indent = static_cast<float>(rng.below(3)) * 10.0f;
    // Gives -9, 0, 9, 18 or 27, so about one paragraph in five has a first line that starts left
    // of the others.
    p.style.first_line_indent = static_cast<float>(rng.below(5)) * 9.0f - 9.0f;
    p.style.space_above = static_cast<float>(rng.below(3)) * 4.0f;
    p.style.space_below = static_cast<float>(rng.below(3)) * 3.0f;
    p.style.line_spacing = rng.chance(20) ? 0.5f : 0.0f;
    p.style.page_break_before = rng.chance(3);
    if (kind <= 3) {
      p.style.bulleted = true;
    } else if (kind <= 6) {
      p.style.numbered = true;
      p.attrs["ListLevel"] = std::to_string(1 + rng.below(3));
      const char* const types[] = {"NUMBER_TYPE_NUMBER_DOT", "NUMBER_TYPE_CHAR_SMALL_PARANTHESIS",
                                   "NUMBER_TYPE_ROMAN_BIG_DOT"};
      p.attrs["NumberType"] = types[rng.below(3)];
    }
    if (rng.chance(15)) {
      p.style.tabs = {{120.0f, 0, 0}, {300.0f, static_cast<uint8_t>(1 + rng.below(2)), 0}};
    }
    const int runs = static_cast<int>(1 + rng.below(4));
    for (int r = 0; r < runs; ++r) {
      udf_model::CharStyle cs;
      cs.family = families[rng.below(3)];
      cs.size = sizes[rng.below(6)];
      cs.bold = rng.chance(20);
      cs.italic = rng.chance(20);
      cs.underline = rng.chance(10);
      cs.strikethrough = rng.chance(5);
      cs.superscript = rng.chance(5);
      std::string text;
      // Zero words is possible; such a run is dropped below, and a paragraph whose runs all come
      // out empty consists of its newline alone.
      const int words = static_cast<int>(rng.below(40));
      for (int w = 0; w < words; ++w) {
        text += kWords[rng.below(std::size(kWords))];
        // The second chance is drawn only when the first fails, so the number of draws varies with
        // the outcome. A separator follows the last word too, so the next run starts on a fresh
        // word.
        text += rng.chance(8) ? "\t" : (rng.chance(5) ? "  " : " ");
      }
      if (!text.empty()) {
        p.inlines.push_back(add_run(doc, text, cs));
      }
    }
    doc.text += "\n";
    doc.elements.push_back(std::move(p));
  }
  return doc;
}

// Records are written in a fixed order, page by page, so two layouts can be compared as plain
// strings and the first differing line shows the page section and the kind of record that changed.
std::string dump_layout(const layout::LayoutResult& result) {
  std::string out = "result";
  for (float v : {result.page_width, result.page_height, result.margin_left, result.margin_top,
                  result.margin_right, result.margin_bottom, result.body_top, result.body_bottom,
                  result.watermark_opacity}) {
    put_float(out, v);
  }
  // The "w" mark keeps a watermark whose text is "-" apart from no watermark.
  out += result.watermark ? " w " + *result.watermark : " -";
  out += "\n";
  for (std::size_t p = 0; p < result.pages.size(); ++p) {
    const layout::Page& page = result.pages[p];
    out += "page";
    put_uint(out, p);
    out += "\n";
    for (const auto& run : page.runs) {
      out += "run " + run.family;
      put_float(out, run.size);
      // Bold counts 1 and italic 2, so a bold italic run prints 3.
      put_uint(out, (run.bold ? 1 : 0) | (run.italic ? 2 : 0));
      put_uint(out, run.color.rgb);
      put_uint(out, run.background.rgb);
      put_float(out, run.baseline);
      for (const auto& g : run.glyphs) {
        out += " |";
        put_float(out, g.x);
        put_float(out, g.advance);
        // The page resolves the offset from the run and the glyph, so the dump holds the position
        // in the document text rather than the glyph's stored number.
        put_offset(out, page.glyph_offset(run, g));
        put_uint(out, g.glyph);
      }
      out += "\n";
    }
    for (const auto& r : page.rules) {
      out += "rule";
      for (float v : {r.x0, r.y0, r.x1, r.y1, r.width})
        put_float(out, v);
      put_uint(out, r.color.rgb);
      out += "\n";
    }
    for (const auto& f : page.fills) {
      out += "fill";
      for (float v : {f.x, f.y, f.w, f.h})
        put_float(out, v);
      put_uint(out, f.color.rgb);
      out += "\n";
    }
    for (const auto& f : page.overlays) {
      out += "overlay";
      for (float v : {f.x, f.y, f.w, f.h})
        put_float(out, v);
      out += "\n";
    }
    for (const auto& o : page.objects) {
      out += "object";
      for (float v : {o.x, o.y, o.w, o.h, o.descent})
        put_float(out, v);
      put_offset(out, page.offset_of(o.offset));
      out += o.barcode ? " b " + *o.barcode : " i";
      out += "\n";
    }
    for (const auto& b : page.borders) {
      out += "border";
      for (float v : {b.x, b.y, b.w, b.h, b.width})
        put_float(out, v);
      put_uint(out, b.sides);
      out += "\n";
    }
    for (const auto& a : page.anchors) {
      out += "anchor";
      put_offset(out, page.offset_of(a.offset));
      for (float v : {a.x0, a.x1, a.top, a.height, a.baseline})
        put_float(out, v);
      out += "\n";
    }
    for (const auto& l : page.leads) {
      out += "lead";
      put_offset(out, page.offset_of(l.offset));
      put_float(out, l.baseline);
      put_float(out, l.x);
      out += "\n";
    }
    for (const auto& t : page.tables) {
      out += "grid";
      put_offset(out, page.table_of(t.table));
      put_float(out, t.top);
      put_float(out, t.bottom);
      for (float e : t.col_edges)
        put_float(out, e);
      // Each row opens with a bar, so the column edges before it, whose number varies, cannot be
      // mistaken for row values.
      for (const auto& r : t.rows) {
        out += " |";
        put_uint(out, r.row);
        put_float(out, r.top);
        put_float(out, r.bottom);
      }
      out += "\n";
    }
    for (const auto& c : page.cells) {
      out += "cell";
      put_offset(out, page.offset_of(c.offset));
      for (float v : {c.x0, c.x1, c.y0, c.y1})
        put_float(out, v);
      out += "\n";
    }
    if (page.background) {
      out += "background";
      for (float v :
           {page.background->x, page.background->y, page.background->w, page.background->h}) {
        put_float(out, v);
      }
      out += "\n";
    }
  }
  return out;
}

} // namespace layout_test
