// Developer tool: exports a UDF file as PDF through the same code as the
// program's "PDF'e Aktar" (system fonts, atomic write). Not part of the
// product.
//   udf2pdf IN.udf OUT.pdf [--compress-images]
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/services/atomic_write.h"
#include "tools/tool_io.h"
#include "udf-pdf/export_command.h"

int main(int argc, char** argv) {
  const bool compress = argc == 4 && std::strcmp(argv[3], "--compress-images") == 0;
  if (argc != 3 && !compress) {
    std::fprintf(stderr, "kullanım: udf2pdf GİRDİ.udf ÇIKTI.pdf [--compress-images]\n");
    return 2;
  }
  const auto bytes = tools::read_input(argv[1]);
  if (!bytes) {
    return 1;
  }
  if (auto done = udf_pdf::export_pdf_to(*bytes, argv[2], compress, norvak_app::write_atomic);
      !done) {
    std::fprintf(stderr, "%s\n", done.error().c_str());
    return 1;
  }
  return 0;
}
