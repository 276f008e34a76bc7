// Reading and writing a large generated UDF document: content.xml parsing
// and writing per MB, whole-file save at both levels, and libxml2's stream
// reader over the same content.xml as the yardstick for the parse.
#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <string>

#include "udf-io/parse.h"
#include "udf-io/write.h"

namespace {

// Some thousands of paragraphs with mixed runs, a table and an image.
udf_model::Document large_document() {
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

const std::string& content_xml() {
  static const std::string xml = udf_io::write::write_content_xml(large_document());
  return xml;
}

void set_mb(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["content_xml_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_ParseContentXml(benchmark::State& state) {
  const std::string& xml = content_xml();
  for (auto _ : state) {
    auto doc = udf_io::parse::parse_content_xml(xml);
    benchmark::DoNotOptimize(doc);
  }
  set_mb(state, xml.size());
}
BENCHMARK(BM_ParseContentXml)->Unit(benchmark::kMillisecond);

void BM_Libxml2ReaderSameXml(benchmark::State& state) {
  const std::string& xml = content_xml();
  for (auto _ : state) {
    xmlTextReaderPtr reader = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr,
                                                 "UTF-8", XML_PARSE_NONET);
    int64_t attributes = 0;
    while (xmlTextReaderRead(reader) == 1) {
      if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT) {
        while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
          benchmark::DoNotOptimize(xmlTextReaderConstValue(reader));
          ++attributes;
        }
      }
    }
    xmlFreeTextReader(reader);
    benchmark::DoNotOptimize(attributes);
  }
  set_mb(state, xml.size());
}
BENCHMARK(BM_Libxml2ReaderSameXml)->Unit(benchmark::kMillisecond);

void BM_WriteContentXml(benchmark::State& state) {
  const udf_model::Document doc = large_document();
  std::size_t size = 0;
  for (auto _ : state) {
    std::string xml = udf_io::write::write_content_xml(doc);
    size = xml.size();
    benchmark::DoNotOptimize(xml);
  }
  set_mb(state, size);
}
BENCHMARK(BM_WriteContentXml)->Unit(benchmark::kMillisecond);

void BM_WriteUdf(benchmark::State& state) {
  const udf_model::Document doc = large_document();
  const bool fast = state.range(0) != 0;
  for (auto _ : state) {
    auto bytes = fast ? udf_io::write::write_udf_fast(doc) : udf_io::write::write_udf(doc);
    benchmark::DoNotOptimize(bytes);
  }
  set_mb(state, content_xml().size());
}
BENCHMARK(BM_WriteUdf)->Arg(0)->Arg(1)->ArgName("fast")->Unit(benchmark::kMillisecond);

void BM_ParseUdf(benchmark::State& state) {
  const auto bytes = udf_io::write::write_udf(large_document());
  for (auto _ : state) {
    auto doc = udf_io::parse_udf(*bytes);
    benchmark::DoNotOptimize(doc);
  }
  set_mb(state, content_xml().size());
}
BENCHMARK(BM_ParseUdf)->Unit(benchmark::kMillisecond);

void BM_CopyDocument(benchmark::State& state) {
  // The editor's undo copy: the picture's base64 text is shared, not copied.
  const udf_model::Document doc = large_document();
  for (auto _ : state) {
    udf_model::Document copy = doc;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyDocument)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
