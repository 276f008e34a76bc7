// PDF export at several lengths, timed as whole processes side by side in
// one run: udf2pdf (reading the file, loading the fonts, layout, writing
// the PDF atomically), on every core and on one thread, beside LibreOffice
// converting the same text, saved as a .docx, with `soffice --headless
// --convert-to pdf`. Prints per length the medians of several runs
// (LibreOffice after one warm-up run that makes its profile), the ratio and
// the sizes and page counts of both PDFs.
//   pdf_bench [RUNS [FOLDER [PAGES ...]]]   (default 5 runs; 100 205 1000
//   pages; FOLDER keeps the documents and the PDFs)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/court_text.h"

namespace {

struct Row {
  std::size_t pages = 0;
  double ours = 0;
  double ours_one_thread = 0;
  double lo = 0;
  std::size_t our_bytes = 0;
  std::size_t lo_bytes = 0;
  std::string our_pages;
  std::string lo_pages;
};

} // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string keep = argc > 2 ? argv[2] : "";
  std::vector<std::size_t> lengths;
  for (int i = 3; i < argc; ++i) {
    lengths.push_back(static_cast<std::size_t>(std::max(1, std::atoi(argv[i]))));
  }
  if (lengths.empty()) {
    lengths = {100, 205, 1000};
  }

  base::testing::TempDir dir;
  const std::string soffice = bench::soffice_command(dir.file("lo-profile"));
  bool warmed = false;
  std::vector<Row> rows;
  for (const std::size_t pages : lengths) {
    const bench::CourtText text = bench::court_text_of_pages(pages);
    const std::string name = "belge" + std::to_string(pages);
    const std::string udf_path = dir.file(name + ".udf");
    const std::string docx_path = dir.file(name + ".docx");
    const std::string pdf_path = dir.file(name + ".pdf");
    const std::string lo_pdf = dir.file("lo/" + name + ".pdf");
    base::testing::write_file(udf_path, text.udf);
    base::testing::write_file(docx_path, bench::docx_of(text.paragraphs));

    const std::string ours = std::string("'") + NR_UDF2PDF + "' '" + udf_path + "' '" + pdf_path;
    const std::string lo = soffice + " --convert-to pdf --outdir '" + dir.file("lo") + "' '" +
                           docx_path + "' >/dev/null 2>&1";
    if (!warmed) {
      bench::seconds_of(lo);
      warmed = true;
    }
    // Interleaved, so that a change in the machine's load falls on both.
    std::vector<double> all, one, theirs;
    for (int i = 0; i < runs; ++i) {
      all.push_back(bench::seconds_of(ours + "'"));
      one.push_back(bench::seconds_of(ours + "' --threads=1"));
      if (i < std::max(1, runs / 2)) {
        theirs.push_back(bench::seconds_of(lo));
      }
    }
    Row r;
    r.pages = pages;
    r.ours = bench::median(all);
    r.ours_one_thread = bench::median(one);
    r.lo = bench::median(theirs);
    r.our_bytes = base::testing::read_file(pdf_path).size();
    r.lo_bytes = base::testing::read_file(lo_pdf).size();
    r.our_pages = bench::pdf_pages_of(pdf_path);
    r.lo_pages = bench::pdf_pages_of(lo_pdf);
    std::printf("%zu pages: udf2pdf %.3f s (one thread %.3f s), PDF %zu bytes, %s pages; "
                "soffice %.3f s, PDF %zu bytes, %s pages; %.1fx faster\n",
                r.pages, r.ours, r.ours_one_thread, r.our_bytes, r.our_pages.c_str(), r.lo,
                r.lo_bytes, r.lo_pages.c_str(), r.lo / r.ours);
    std::fflush(stdout);
    rows.push_back(r);
    if (!keep.empty()) {
      for (const std::string& file : {udf_path, docx_path, pdf_path}) {
        base::testing::write_file(keep + file.substr(file.rfind('/')),
                                  base::testing::read_file(file));
      }
      base::testing::write_file(keep + "/lo-" + name + ".pdf", base::testing::read_file(lo_pdf));
    }
  }

  std::printf("\n| pages | udf2pdf, every core (one thread) | soffice --convert-to pdf | ratio "
              "(goal 10x) |\n|---|---|---|---|\n");
  for (const Row& r : rows) {
    std::printf("| %zu | %.3f s (%.3f s), %zu KB | %.3f s, %zu KB | %.1fx |\n", r.pages, r.ours,
                r.ours_one_thread, r.our_bytes / 1024, r.lo, r.lo_bytes / 1024, r.lo / r.ours);
  }
  std::printf("(medians of %d runs; LibreOffice of %d, after a warm-up run)\n", runs,
              std::max(1, runs / 2));
  return 0;
}
