// Developer tool for UDF files: "dump FILE" prints the document model as
// JSON, "rewrite IN OUT" reads a file and saves it again as the program
// would. Not part of the product.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "udf-io/parse.h"
#include "udf-io/write.h"

namespace {

using nlohmann::ordered_json;

ordered_json attrs_json(const udf_model::AttrMap& attrs) {
  ordered_json out = ordered_json::object();
  for (const auto& [key, value] : attrs) {
    out[key] = value.str();
  }
  return out;
}

ordered_json char_style_json(const udf_model::CharStyle& s) {
  return {{"family", s.family},
          {"size", s.size},
          {"bold", s.bold},
          {"italic", s.italic},
          {"underline", s.underline},
          {"strikethrough", s.strikethrough},
          {"superscript", s.superscript},
          {"subscript", s.subscript},
          {"foreground", s.foreground.rgb},
          {"background", s.background.rgb}};
}

ordered_json elements_json(const std::vector<udf_model::Element>& elements);

ordered_json inline_json(const udf_model::Inline& item) {
  if (const udf_model::Run* r = item.run()) {
    return {{"kind", r->is_field() ? "field" : "run"},
            {"start", r->start},
            {"length", r->length},
            {"style", char_style_json(r->style)},
            {"attrs", attrs_json(r->attrs)}};
  }
  const udf_model::OtherInline& o = *item.other();
  return {{"kind", "other"},
          {"name", o.name},
          {"start", o.start},
          {"length", o.length},
          {"attrs", attrs_json(o.attrs)}};
}

ordered_json element_json(const udf_model::Element& e) {
  if (const udf_model::Paragraph* p = e.paragraph()) {
    const udf_model::ParagraphStyle& s = p->style;
    ordered_json tabs = ordered_json::array();
    for (const udf_model::TabStop& t : s.tabs) {
      tabs.push_back({{"position", t.position}, {"kind", t.kind}, {"leader", t.leader}});
    }
    ordered_json inlines = ordered_json::array();
    for (const udf_model::Inline& i : p->inlines) {
      inlines.push_back(inline_json(i));
    }
    return {{"kind", "paragraph"},
            {"style",
             {{"alignment", s.alignment},
              {"left_indent", s.left_indent},
              {"right_indent", s.right_indent},
              {"first_line_indent", s.first_line_indent},
              {"space_above", s.space_above},
              {"space_below", s.space_below},
              {"line_spacing", s.line_spacing},
              {"hanging", s.hanging},
              {"tabs", tabs},
              {"bulleted", s.bulleted},
              {"numbered", s.numbered},
              {"page_break_before", s.page_break_before}}},
            {"inlines", inlines},
            {"attrs", attrs_json(p->attrs)}};
  }
  if (const udf_model::Table* t = e.table()) {
    ordered_json rows = ordered_json::array();
    for (const udf_model::TableRow& row : t->rows) {
      ordered_json cells = ordered_json::array();
      for (const udf_model::TableCell& cell : row.cells) {
        cells.push_back(
            {{"elements", elements_json(cell.elements)}, {"attrs", attrs_json(cell.attrs)}});
      }
      rows.push_back({{"cells", cells}, {"attrs", attrs_json(row.attrs)}});
    }
    return {{"kind", "table"},
            {"column_count", t->column_count},
            {"rows", rows},
            {"attrs", attrs_json(t->attrs)}};
  }
  const udf_model::OtherElement& o = *e.other();
  return {{"kind", "other"},
          {"name", o.name},
          {"attrs", attrs_json(o.attrs)},
          {"children", elements_json(o.children)}};
}

ordered_json elements_json(const std::vector<udf_model::Element>& elements) {
  ordered_json out = ordered_json::array();
  for (const udf_model::Element& e : elements) {
    out.push_back(element_json(e));
  }
  return out;
}

ordered_json document_json(const udf_model::Document& doc) {
  const udf_model::PageFormat& pg = doc.page;
  ordered_json page = {{"media_size", pg.media_size},
                       {"orientation", pg.orientation},
                       {"left_margin", pg.left_margin},
                       {"right_margin", pg.right_margin},
                       {"top_margin", pg.top_margin},
                       {"bottom_margin", pg.bottom_margin},
                       {"header_offset", pg.header_offset},
                       {"footer_offset", pg.footer_offset},
                       {"bg_image", pg.bg_image ? attrs_json(*pg.bg_image) : ordered_json()},
                       {"extras", attrs_json(pg.extras)}};
  ordered_json styles = ordered_json::array();
  for (const udf_model::NamedStyle& s : doc.styles) {
    styles.push_back({{"name", s.name},
                      {"resolver", s.resolver ? ordered_json(*s.resolver) : ordered_json()},
                      {"attrs", attrs_json(s.attrs)}});
  }
  ordered_json raw = ordered_json::array();
  for (const udf_model::SharedText& r : doc.raw_extras) {
    raw.push_back(r.str());
  }
  ordered_json parts = ordered_json::array();
  for (const udf_model::ExtraPart& p : doc.extra_parts) {
    parts.push_back({{"name", p.name}, {"size", p.data.size()}});
  }
  return {{"format_id", doc.format_id},
          {"text", doc.text},
          {"page", page},
          {"resolver", doc.resolver},
          {"elements", elements_json(doc.elements)},
          {"styles", styles},
          {"raw_extras", raw},
          {"extra_parts", parts},
          {"bare", doc.bare}};
}

bool read_file(const char* path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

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
    // Invalid UTF-8 in the text is replaced rather than refused.
    std::cout << document_json(*doc).dump(2, ' ', false, ordered_json::error_handler_t::replace)
              << "\n";
    return 0;
  }
  const auto out = udf_io::write::write_udf(*doc);
  if (!out) {
    std::cerr << out.error().to_string() << "\n";
    return 1;
  }
  std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out->data()), static_cast<std::streamsize>(out->size()));
  file.close();
  if (!file) {
    std::cerr << argv[3] << " yazılamadı\n";
    return 1;
  }
  return 0;
}
