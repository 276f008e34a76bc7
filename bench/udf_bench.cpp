// Reading and writing a large generated UDF document: content.xml parsing
// and writing per MB, whole-file save at both levels, and libxml2 over the
// same content.xml as the yardstick, in two pairs doing the same work:
//   - building a tree: our parse into the document model against libxml2
//     building its DOM (xmlReadMemory, entities decoded, then freed);
//   - scanning only: our XML pull reader visiting every event and every
//     attribute value (references decoded) against libxml2's stream reader
//     doing the same.
// Ends with the ratios of the pairs (libxml2's time / ours: above 1, ours is faster).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/xml_reader.h"
#include "bench/collecting_reporter.h"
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

void BM_XmlReaderSameXml(benchmark::State& state) {
  const std::string& xml = content_xml();
  std::vector<base::XmlAttribute> attrs;
  std::string value;
  for (auto _ : state) {
    base::XmlReader reader(xml);
    int64_t attributes = 0;
    for (;;) {
      auto ev = reader.next();
      if (!ev || ev->type == base::XmlEventType::Eof) {
        break;
      }
      benchmark::DoNotOptimize(ev->value.data());
      if (ev->type == base::XmlEventType::Start || ev->type == base::XmlEventType::Empty) {
        if (!reader.attributes(*ev, attrs)) {
          break;
        }
        for (const base::XmlAttribute& a : attrs) {
          // As libxml2 hands out values decoded, and without a copy when
          // nothing needs decoding.
          if (a.raw_value.find('&') != std::string_view::npos) {
            value.clear();
            (void)base::unescape_xml_append(a.raw_value, value);
            benchmark::DoNotOptimize(value.data());
          } else {
            benchmark::DoNotOptimize(a.raw_value.data());
          }
          ++attributes;
        }
      }
    }
    benchmark::DoNotOptimize(attributes);
  }
  set_mb(state, xml.size());
}
BENCHMARK(BM_XmlReaderSameXml)->Unit(benchmark::kMillisecond);

void BM_Libxml2TreeSameXml(benchmark::State& state) {
  const std::string& xml = content_xml();
  for (auto _ : state) {
    xmlDocPtr doc =
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8", XML_PARSE_NONET);
    if (doc == nullptr) {
      state.SkipWithError("libxml2 could not parse");
      return;
    }
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
  set_mb(state, xml.size());
}
BENCHMARK(BM_Libxml2TreeSameXml)->Unit(benchmark::kMillisecond);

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

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ratio = [&](const char* what, const char* ours, const char* peer) {
    if (reporter.times.count(ours) && reporter.times.count(peer)) {
      std::printf("%-38s %.3f\n", what, reporter.times[peer] / reporter.times[ours]);
    }
  };
  std::printf("\nspeed against libxml2 (its time / ours)\n");
  ratio("parse to model / libxml2 tree", "BM_ParseContentXml", "BM_Libxml2TreeSameXml");
  ratio("parse to model / libxml2 stream reader", "BM_ParseContentXml", "BM_Libxml2ReaderSameXml");
  ratio("pull reader / libxml2 stream reader", "BM_XmlReaderSameXml", "BM_Libxml2ReaderSameXml");
  benchmark::Shutdown();
  return 0;
}
