// Developer tool: exports a UDF file as PDF through the same code as the
// program's "PDF'e Aktar" (system fonts, atomic write). Not part of the
// product. --threads=N makes the file on N threads (the default is one a
// core; the bytes are the same for any N).
//   udf2pdf IN.udf OUT.pdf [--compress-images] [--threads=N]
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/services/atomic_write.h"
#include "tools/tool_io.h"
#include "udf-pdf/export_command.h"

int main(int argc, char** argv) {
  bool compress = false;
  uint32_t threads = udf_pdf::kEveryCore;
  bool usage = argc < 3;
  for (int i = 3; i < argc && !usage; ++i) {
    const std::string_view arg = argv[i];
    constexpr std::string_view kThreads = "--threads=";
    if (arg == "--compress-images") {
      compress = true;
    } else if (arg.starts_with(kThreads)) {
      const std::string_view n = arg.substr(kThreads.size());
      const auto r = std::from_chars(n.data(), n.data() + n.size(), threads);
      usage = r.ec != std::errc() || r.ptr != n.data() + n.size() || threads == 0;
    } else {
      usage = true;
    }
  }
  if (usage) {
    std::fprintf(stderr,
                 "kullanım: udf2pdf GİRDİ.udf ÇIKTI.pdf [--compress-images] [--threads=N]\n");
    return 2;
  }
  const auto bytes = tools::read_input(argv[1]);
  if (!bytes) {
    return 1;
  }
  if (auto done = udf_pdf::export_pdf_to(*bytes, argv[2], compress, norvak_app::write_atomic,
                                         nullptr, threads);
      !done) {
    std::fprintf(stderr, "%s\n", done.error().c_str());
    return 1;
  }
  return 0;
}
