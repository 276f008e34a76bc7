// Printing a document through CUPS, side by side with LibreOffice in one
// run, on a cupsd of the bench's own whose queue files each job through
// pdftopdf (what a PDF-speaking printer receives). Ours is a whole process
// that reads the UDF file and runs the print command's body (font loading,
// layout, the job's PDF, the IPP job); LibreOffice prints the same text,
// saved as a .docx, with `soffice --headless -pt QUEUE`. Both are timed from
// the start of the process to its end (the job handed to the server) and to
// the end of the job on the server, and the spooled jobs are measured.
// Prints the medians (LibreOffice after one warm-up run that makes its
// profile), the ratios and the sizes.
//   print_bench [RUNS [PAGES]]   (default 5 runs of 100 pages)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/print_commands.h"
#include "app/tests/cups_server.h"
#include "bench/court_text.h"

namespace {

constexpr const char* kQueue = "Norvak_Bench";
constexpr const char* kChildFlag = "--print-child";

// The child: print FILE on QUEUE as the print dialog's defaults do.
int print_child(const char* file, const char* queue) {
  const std::vector<uint8_t> udf = base::testing::read_file(file);
  norvak_app::PrintSettings s;
  s.printer = queue;
  const auto done = norvak_app::print_with_settings(udf, s, nullptr);
  if (!done) {
    std::fprintf(stderr, "%s\n", done.error().c_str());
    return 1;
  }
  return 0;
}

// The newest spooled document of the server, and its size.
std::uintmax_t newest_spool_size(const std::string& spool) {
  std::filesystem::path newest;
  for (const auto& e : std::filesystem::directory_iterator(spool)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 1 && name[0] == 'd' && (newest.empty() || e.path() > newest)) {
      newest = e.path();
    }
  }
  return newest.empty() ? 0 : std::filesystem::file_size(newest);
}

struct Timing {
  std::vector<double> handed;
  std::vector<double> done;
  std::uintmax_t job_bytes = 0;
};

// One job: the command's time, then the time until the server is idle.
void time_job(const std::string& command, const print_testing::CupsServer& server, Timing& t) {
  const auto start = std::chrono::steady_clock::now();
  t.handed.push_back(bench::seconds_of(command));
  if (!server.wait_idle()) {
    std::fprintf(stderr, "the job did not finish: %s\n", command.c_str());
    std::exit(1);
  }
  t.done.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  t.job_bytes = newest_spool_size(server.root() + "/spool");
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == kChildFlag) {
    return print_child(argv[2], argv[3]);
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::size_t pages =
      argc > 2 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[2]))) : 100;

  print_testing::CupsServer server;
  if (!server.running()) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  if (const std::string failed = server.add_queue({kQueue}); !failed.empty()) {
    std::fprintf(stderr, "%s\n", failed.c_str());
    return 1;
  }

  const bench::CourtText text = bench::court_text_of_pages(pages);
  base::testing::TempDir dir;
  const std::string udf_path = dir.file("belge.udf");
  const std::string docx_path = dir.file("belge.docx");
  base::testing::write_file(udf_path, text.udf);
  base::testing::write_file(docx_path, bench::docx_of(text.paragraphs));

  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    return 1;
  }
  const std::string ours =
      "'" + std::string(self) + "' " + kChildFlag + " '" + udf_path + "' " + kQueue;
  const std::string lo = bench::soffice_command(dir.file("lo-profile")) + " -pt " + kQueue + " '" +
                         docx_path + "' >/dev/null 2>&1";
  const std::string output = server.output_of(kQueue);

  Timing a, b;
  time_job(lo, server, b); // the warm-up run that makes the profile
  b = {};
  std::string our_pages, lo_pages;
  for (int i = 0; i < runs; ++i) {
    time_job(ours, server, a);
    our_pages = bench::pdf_pages_of(output);
    if (i < std::max(1, runs / 2)) {
      time_job(lo, server, b);
      lo_pages = bench::pdf_pages_of(output);
    }
  }

  const double ours_done = bench::median(a.done);
  const double lo_done = bench::median(b.done);
  std::printf("printing %zu pages through cupsd (pdftopdf to a file device)\n", pages);
  std::printf("| | ours (the print command, whole process) | soffice -pt | ratio |\n"
              "|---|---|---|---|\n");
  std::printf("| handed to the server | %.3f s | %.3f s | %.1fx |\n", bench::median(a.handed),
              bench::median(b.handed), bench::median(b.handed) / bench::median(a.handed));
  std::printf("| job finished by the server | %.3f s | %.3f s | %.1fx |\n", ours_done, lo_done,
              lo_done / ours_done);
  std::printf("| spooled job | %ju KB | %ju KB | %.2fx the size |\n", a.job_bytes / 1024,
              b.job_bytes / 1024,
              b.job_bytes != 0 ? static_cast<double>(a.job_bytes) / static_cast<double>(b.job_bytes)
                               : 0.0);
  std::printf("| pages the device received | %s | %s | |\n", our_pages.c_str(), lo_pages.c_str());
  std::printf("(medians of %d runs; LibreOffice of %d, after a warm-up run; goal: no slower than "
              "LibreOffice, a job within 10x of its size)\n",
              runs, std::max(1, runs / 2));
  return 0;
}
