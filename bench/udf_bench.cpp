// Reading and writing a large generated UDF document: content.xml parsing
// and writing per MB, whole-file save at both levels, and libxml2's stream
// reader over the same content.xml as the yardstick for the parse.
#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <string>

#include "bench/udf_bench_doc.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"

namespace {

const std::string& content_xml() {
  static const std::string xml = udf_io::write::write_content_xml(bench::large_document());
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
  const udf_model::Document doc = bench::large_document();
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
  const udf_model::Document doc = bench::large_document();
  const bool fast = state.range(0) != 0;
  for (auto _ : state) {
    auto bytes = fast ? udf_io::write::write_udf_fast(doc) : udf_io::write::write_udf(doc);
    benchmark::DoNotOptimize(bytes);
  }
  set_mb(state, content_xml().size());
}
BENCHMARK(BM_WriteUdf)->Arg(0)->Arg(1)->ArgName("fast")->Unit(benchmark::kMillisecond);

void BM_ParseUdf(benchmark::State& state) {
  const auto bytes = udf_io::write::write_udf(bench::large_document());
  for (auto _ : state) {
    auto doc = udf_io::parse_udf(*bytes);
    benchmark::DoNotOptimize(doc);
  }
  set_mb(state, content_xml().size());
}
BENCHMARK(BM_ParseUdf)->Unit(benchmark::kMillisecond);

void BM_CopyDocument(benchmark::State& state) {
  // The editor's undo copy: the picture's base64 text is shared, not copied.
  const udf_model::Document doc = bench::large_document();
  for (auto _ : state) {
    udf_model::Document copy = doc;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyDocument)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
