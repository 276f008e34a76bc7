// Developer tool: exports a UDF file as PDF through the same code as the
// program's "PDF'e Aktar" (system fonts, atomic write). Not part of the
// product.
//   udf2pdf IN.udf OUT.pdf [--compress-images]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "udf-pdf/export_command.h"

int main(int argc, char** argv) {
  const bool compress = argc == 4 && std::strcmp(argv[3], "--compress-images") == 0;
  if (argc != 3 && !compress) {
    std::fprintf(stderr, "kullanım: udf2pdf GİRDİ.udf ÇIKTI.pdf [--compress-images]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "dosya okunamadı: %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  if (auto done = udf_pdf::export_pdf_to(bytes, argv[2], compress); !done) {
    std::fprintf(stderr, "%s\n", done.error().c_str());
    return 1;
  }
  return 0;
}
