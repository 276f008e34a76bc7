// Timing tool for the engine build: reads and writes the large generated
// document inside wasm32-wasi (run under Node) and prints MB/s per step, to
// be set beside the native benchmark's figures.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/udf_bench_doc.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"

namespace {

template <class Fn>
void time_it(const char* name, std::size_t bytes, int rounds, Fn&& fn) {
  fn();  // warm-up
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    fn();
  }
  const double s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
  std::printf("%-22s %8.2f ms  %7.1f MB/s of content.xml\n", name, s * 1e3,
              static_cast<double>(bytes) / 1e6 / s);
}

}  // namespace

int main() {
  const udf_model::Document doc = bench::large_document();
  const std::string xml = udf_io::write::write_content_xml(doc);
  const auto udf = udf_io::write::write_udf(doc);
  if (!udf) {
    std::puts("write_udf failed");
    return 1;
  }
  std::printf("content.xml: %.2f MB\n", static_cast<double>(xml.size()) / 1e6);
  time_it("parse content.xml", xml.size(), 10, [&] {
    auto d = udf_io::parse::parse_content_xml(xml);
    if (!d) std::puts("parse failed");
  });
  time_it("write content.xml", xml.size(), 10,
          [&] { (void)udf_io::write::write_content_xml(doc); });
  time_it("parse_udf", xml.size(), 10, [&] { (void)udf_io::parse_udf(*udf); });
  time_it("write_udf", xml.size(), 5, [&] { (void)udf_io::write::write_udf(doc); });
  time_it("write_udf_fast", xml.size(), 5, [&] { (void)udf_io::write::write_udf_fast(doc); });
  return 0;
}
