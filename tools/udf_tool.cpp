// Developer tool for UDF files: "dump FILE" prints the document model as
// JSON, "rewrite IN OUT" reads a file and saves it again as the program
// would. Not part of the product.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/json_out.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"

namespace {

using tools::JsonOut;

// An empty map still gives an object, so "attrs" in the dump has the same shape whether or not
// anything was left over. The order of the keys is the map's own iteration order.
void attrs_json(JsonOut& j, const udf_model::AttrMap& attrs) {
  j.begin_object();
  for (const auto& [key, value] : attrs) {
    j.member(key, value.view());
  }
  j.end_object();
}

// Writes a complete object as the value, so the caller must have written the key just before. Each
// field is written even when it holds a default: the dump shows the resolved style, not which
// attributes the file carried.
void char_style_json(JsonOut& j, const udf_model::CharStyle& s) {
  j.begin_object();
  j.member("family", s.family);
  j.member("size", s.size);
  j.member("bold", s.bold);
  j.member("italic", s.italic);
  j.member("underline", s.underline);
  j.member("strikethrough", s.strikethrough);
  j.member("superscript", s.superscript);
  j.member("subscript", s.subscript);
  // A colour appears as its rgb member, a plain value and not a nested object.
  j.member("foreground", s.foreground.rgb);
  j.member("background", s.background.rgb);
  j.end_object();
}

// Declared ahead because element_json and elements_json call each other: a table cell or an
// unknown element holds a list of elements in turn.
void elements_json(JsonOut& j, const std::vector<udf_model::Element>& elements);

// The run test comes first, and whatever is not a run is read through other() with no further
// check. A third kind of inline would need its own branch before the else.
void inline_json(JsonOut& j, const udf_model::Inline& item) {
  j.begin_object();
  if (const udf_model::Run* r = item.run()) {
    // A field is stored as a run, so it shares the run's members and differs in the dump by its
    // kind alone.
    j.member("kind", r->is_field() ? "field" : "run");
    j.member("start", r->start);
    j.member("length", r->length);
    j.key("style");
    char_style_json(j, r->style);
    j.key("attrs");
    attrs_json(j, r->attrs);
  } else {
    const udf_model::OtherInline& o = *item.other();
    j.member("kind", "other");
    j.member("name", o.name);
    j.member("start", o.start);
    j.member("length", o.length);
    j.key("attrs");
    attrs_json(j, o.attrs);
  }
  j.end_object();
}

// Writes members only, into an object that element_json has already opened and will close. Calling
// it without an open object would leave the members with nothing to belong to.
void paragraph_json(JsonOut& j, const udf_model::Paragraph& p) {
  const udf_model::ParagraphStyle& s = p.style;
  j.member("kind", "paragraph");
  j.key("style").begin_object();
  j.member("alignment", s.alignment);
  j.member("left_indent", s.left_indent);
  j.member("right_indent", s.right_indent);
  j.member("first_line_indent", s.first_line_indent);
  j.member("space_above", s.space_above);
  j.member("space_below", s.space_below);
  j.member("line_spacing", s.line_spacing);
  j.member("hanging", s.hanging);
  j.key("tabs").begin_array();
  for (const udf_model::TabStop& t : s.tabs) {
    j.begin_object();
    j.member("position", t.position);
    j.member("kind", t.kind);
    j.member("leader", t.leader);
    j.end_object();
  }
  j.end_array();
  j.member("bulleted", s.bulleted);
  j.member("numbered", s.numbered);
  j.member("page_break_before", s.page_break_before);
  j.end_object();
  // The inlines carry start and length but no text of their own; the text is the document's single
  // "text" member.
  j.key("inlines").begin_array();
  for (const udf_model::Inline& i : p.inlines) {
    inline_json(j, i);
  }
  j.end_array();
  j.key("attrs");
  attrs_json(j, p.attrs);
}

// Opens and closes one object for whichever kind the element is, so each branch adds members only.
// The kinds are tried as paragraph, then table, then other, and the last is dereferenced
// unchecked. Recursion goes as deep as tables and unknown elements are nested in the document.
void element_json(JsonOut& j, const udf_model::Element& e) {
  j.begin_object();
  if (const udf_model::Paragraph* p = e.paragraph()) {
    paragraph_json(j, *p);
  } else if (const udf_model::Table* t = e.table()) {
    j.member("kind", "table");
    j.member("column_count", t->column_count);
    j.key("rows").begin_array();
    for (const udf_model::TableRow& row : t->rows) {
      j.begin_object();
      j.key("cells").begin_array();
      for (const udf_model::TableCell& cell : row.cells) {
        j.begin_object();
        j.key("elements");
        // A cell holds full elements, so a table inside a cell comes back through element_json.
        elements_json(j, cell.elements);
        j.key("attrs");
        attrs_json(j, cell.attrs);
        j.end_object();
      }
      j.end_array();
      j.key("attrs");
      attrs_json(j, row.attrs);
      j.end_object();
    }
    j.end_array();
    j.key("attrs");
    attrs_json(j, t->attrs);
  } else {
    const udf_model::OtherElement& o = *e.other();
    j.member("kind", "other");
    j.member("name", o.name);
    j.key("attrs");
    attrs_json(j, o.attrs);
    j.key("children");
    elements_json(j, o.children);
  }
  j.end_object();
}

// Writes the array itself, so callers put the key first. An empty list gives an empty array.
void elements_json(JsonOut& j, const std::vector<udf_model::Element>& elements) {
  j.begin_array();
  for (const udf_model::Element& e : elements) {
    element_json(j, e);
  }
  j.end_array();
}

// The document model, written as it is walked.
void document_json(JsonOut& j, const udf_model::Document& doc) {
  const udf_model::PageFormat& pg = doc.page;
  j.begin_object();
  j.member("format_id", doc.format_id);
  j.member("text", doc.text);
  j.key("page").begin_object();
  j.member("media_size", pg.media_size);
  j.member("orientation", pg.orientation);
  j.member("left_margin", pg.left_margin);
  j.member("right_margin", pg.right_margin);
  j.member("top_margin", pg.top_margin);
  j.member("bottom_margin", pg.bottom_margin);
  j.member("header_offset", pg.header_offset);
  j.member("footer_offset", pg.footer_offset);
  j.key("bg_image");
  // An absent background image is written as null, which keeps it apart from an image whose
  // attribute map is empty, written as an empty object.
  if (pg.bg_image) {
    attrs_json(j, *pg.bg_image);
  } else {
    j.null();
  }
  j.key("extras");
  attrs_json(j, pg.extras);
  j.end_object();
  j.member("resolver", doc.resolver);
  j.key("elements");
  elements_json(j, doc.elements);
  j.key("styles").begin_array();
  for (const udf_model::NamedStyle& s : doc.styles) {
    j.begin_object();
    j.member("name", s.name);
    j.key("resolver");
    // As with the background image, null means that the style has no resolver, while an empty
    // string would be one that is present but empty.
    if (s.resolver) {
      j.string(*s.resolver);
    } else {
      j.null();
    }
    j.key("attrs");
    attrs_json(j, s.attrs);
    j.end_object();
  }
  j.end_array();
  j.key("raw_extras").begin_array();
  for (const udf_model::SharedText& r : doc.raw_extras) {
    j.string(r.view());
  }
  j.end_array();
  j.key("extra_parts").begin_array();
  for (const udf_model::ExtraPart& p : doc.extra_parts) {
    j.begin_object();
    j.member("name", p.name);
    // Only the size of a kept part is shown; its bytes may be binary and would swell the dump.
    j.member("size", p.data.size());
    j.end_object();
  }
  j.end_array();
  j.member("bare", doc.bare);
  j.end_object();
}

// When the file cannot be opened, `out` keeps what it held. An empty file is not a failure here:
// it gives true with no bytes, and the parser then has to judge them.
bool read_file(const char* path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Returns the exit status so that main can end with it directly: 2 for a wrong command line,
// against 1 for a file that could not be read, parsed or written.
int usage() {
  std::cerr << "kullanım: udf_tool dump DOSYA | udf_tool rewrite GİRDİ ÇIKTI\n";
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    return usage();
  }
  const std::string command = argv[1];
  // Each command takes an exact number of arguments, the program name counted: "dump a.udf" has
  // argc 3, "rewrite a.udf b.udf" has 4. This check also guarantees that argv[3] exists when the
  // rewrite part below uses it.
  if ((command == "dump" && argc != 3) || (command == "rewrite" && argc != 4) ||
      (command != "dump" && command != "rewrite")) {
    return usage();
  }
  std::vector<uint8_t> bytes;
  if (!read_file(argv[2], bytes)) {
    std::cerr << argv[2] << " okunamadı\n";
    return 1;
  }
  auto doc = udf_io::parse_udf(bytes);
  if (!doc) {
    std::cerr << doc.error().to_string() << "\n";
    return 1;
  }
  if (command == "dump") {
    // Streamed; invalid UTF-8 in the text is replaced rather than refused.
    JsonOut json(std::cout, 2);
    document_json(json, *doc);
    // The stream's state decides the exit status, so output that failed on the way is not reported
    // as success.
    return std::cout ? 0 : 1;
  }
  // The new file is built completely in memory before the output is opened. If the model cannot be
  // written, an existing output file is left as it was.
  const auto out = udf_io::write::write_udf(*doc);
  if (!out) {
    std::cerr << out.error().to_string() << "\n";
    return 1;
  }
  std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out->data()), static_cast<std::streamsize>(out->size()));
  // Closing flushes what is still buffered, and a failure there sets the stream's state. The test
  // has to come after it; it also catches a file that could not be opened, since writing to it
  // fails too.
  file.close();
  if (!file) {
    std::cerr << argv[3] << " yazılamadı\n";
    return 1;
  }
  return 0;
}
