// PDF export of a 100-page document, timed as a whole process (udf2pdf:
// reading the file, loading the fonts, layout, writing the PDF atomically)
// beside LibreOffice converting the same text, saved as a .docx, with
// `soffice --headless --convert-to pdf` in the same run. Prints both times
// (median of several runs; LibreOffice after one warm-up run that makes its
// profile), their ratio and the sizes and page counts of both PDFs.
//   pdf_bench [RUNS] [FOLDER]   (FOLDER keeps the documents and both PDFs)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/testing/peer.h"
#include "bench/same_text.h"
#include "snapshot/prepared.h"

namespace {

constexpr std::size_t kPages = 100;

double seconds_of(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int rc = std::system(command.c_str());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (rc != 0) {
    std::fprintf(stderr, "failed (%d): %s\n", rc, command.c_str());
    std::exit(1);
  }
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string pages_of(const std::string& pdf) {
  auto r =
      base::testing::run_command("pdfinfo '" + pdf + "' 2>/dev/null | sed -n 's/^Pages: *//p'");
  while (!r.output.empty() && r.output.back() == '\n') {
    r.output.pop_back();
  }
  return r.output.empty() ? "?" : r.output;
}

} // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // Grow the document until it lays out to exactly 100 pages.
  std::size_t count = 600;
  std::vector<std::string> paragraphs;
  std::vector<uint8_t> udf;
  for (;;) {
    paragraphs = bench::make_paragraphs(count);
    udf = bench::udf_of(paragraphs);
    const auto prepared = snapshot::prepare_document(udf);
    if (!prepared) {
      std::fprintf(stderr, "%s\n", prepared.error().message.c_str());
      return 1;
    }
    const std::size_t pages = prepared->layout.pages.size();
    if (pages == kPages) {
      break;
    }
    count = pages < kPages ? count + std::max<std::size_t>(1, (kPages - pages) * count / pages / 2)
                           : count - std::max<std::size_t>(1, (pages - kPages) * count / pages / 2);
  }

  base::testing::TempDir dir;
  const std::string udf_path = dir.file("belge.udf");
  const std::string docx_path = dir.file("belge.docx");
  base::testing::write_file(udf_path, udf);
  base::testing::write_file(docx_path, bench::docx_of(paragraphs));

  std::vector<double> ours;
  for (int i = 0; i < runs; ++i) {
    ours.push_back(seconds_of(std::string("'") + NR_UDF2PDF + "' '" + udf_path + "' '" +
                              dir.file("belge.pdf") + "'"));
  }
  const std::string soffice = "soffice --headless --norestore -env:UserInstallation=file://" +
                              dir.file("lo-profile") + " --convert-to pdf --outdir '" +
                              dir.file("lo") + "' '" + docx_path + "' >/dev/null 2>&1";
  const double lo_first = seconds_of(soffice);
  std::vector<double> lo;
  for (int i = 0; i < std::max(1, runs / 2); ++i) {
    lo.push_back(seconds_of(soffice));
  }

  const double a = median(ours);
  const double b = median(lo);
  const auto size_of = [](const std::string& p) { return base::testing::read_file(p).size(); };
  std::printf("document: %zu paragraphs, %zu pages, %zu bytes of UDF\n", count, kPages, udf.size());
  std::printf("udf2pdf (whole process): %.3f s median of %d; PDF %zu bytes, %s pages\n", a, runs,
              size_of(dir.file("belge.pdf")), pages_of(dir.file("belge.pdf")).c_str());
  std::printf("soffice --convert-to pdf: %.3f s median of %zu (first run %.3f s); PDF %zu bytes, "
              "%s pages\n",
              b, lo.size(), lo_first, size_of(dir.file("lo/belge.pdf")),
              pages_of(dir.file("lo/belge.pdf")).c_str());
  std::printf("ratio: %.1fx faster (goal 10x)\n", b / a);
  if (argc > 2) {
    for (const char* name : {"belge.udf", "belge.docx", "belge.pdf", "lo/belge.pdf"}) {
      const std::string to = std::string(argv[2]) + "/" + (name[0] == 'l' ? "lo-belge.pdf" : name);
      base::testing::write_file(to, base::testing::read_file(dir.file(name)));
    }
  }
  return 0;
}
