// The large generated document that the UDF benchmarks read and write, the
// same in the native benchmark and the wasm timing tool.
#pragma once

#include <string>

#include "udf-model/document.h"

namespace bench {

// Some thousands of paragraphs with mixed runs, a table and an image.
inline udf_model::Document large_document() {
  udf_model::Document doc = udf_model::Document::blank();
  doc.elements.clear();
  const std::string line =
      "Dava dosyası incelendi; tarafların beyanları ve delil durumu değerlendirildi.";
  const std::size_t line_chars = 77; // characters, not bytes
  udf_model::Offset offset = 0;
  for (int i = 0; i < 6000; ++i) {
    udf_model::Paragraph p;
    p.style.alignment = static_cast<uint8_t>(i % 4);
    p.style.first_line_indent = 35.4f;
    udf_model::Run a;
    a.start = offset;
    a.length = 20;
    a.style.bold = i % 3 == 0;
    udf_model::Run b;
    b.start = offset + 20;
    b.length = line_chars + 1 - 20;
    b.style.family = "Arial";
    b.style.size = 11.5f;
    p.inlines = {a, b};
    doc.text += line;
    doc.text += '\n';
    offset += line_chars + 1;
    doc.elements.emplace_back(std::move(p));
  }
  udf_model::Table table;
  table.column_count = 3;
  for (int r = 0; r < 50; ++r) {
    udf_model::TableRow row;
    for (int c = 0; c < 3; ++c) {
      udf_model::Run run;
      run.start = offset;
      run.length = 5;
      doc.text += "hücre";
      offset += 5;
      udf_model::Paragraph p;
      p.inlines = {run};
      row.cells.push_back({{p}, {{"borderWidth", "1"}}});
    }
    table.rows.push_back(std::move(row));
  }
  doc.elements.emplace_back(std::move(table));
  udf_model::Paragraph pic;
  pic.inlines = {udf_model::OtherInline{
      "image", offset, 1, {{"imageData", std::string(400000, 'Q')}, {"width", "300"}}}};
  doc.text += " \n";
  doc.elements.emplace_back(std::move(pic));
  return doc;
}

}  // namespace bench
