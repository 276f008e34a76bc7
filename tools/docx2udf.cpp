// Developer tool: converts a Word .docx file into a UDF file the way the
// desktop program's command-line conversion does (EMF pictures through the
// metafile rasteriser). Not part of the product.
//   docx2udf IN.docx OUT.udf
// Exit codes: 0 converted, 1 the input could not be read or converted or the
// output not written, 2 wrong usage.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/services/atomic_write.h"
#include "docx-import/docx_import.h"
#include "platform/metafile.h"
#include "udf-io/write.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "kullanim: docx2udf <girdi.docx> <cikti.udf>\n");
    return 2;
  }
  const std::string in_path = argv[1];
  const std::string out_path = argv[2];
  std::ifstream in(in_path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "[convert] okunamadi: %s açılamadı\n", in_path.c_str());
    return 1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  const docx_import::VectorConverter emf = [](std::span<const uint8_t> picture) {
    return platform::emf_to_png(picture);
  };
  auto imported = docx_import::import_docx(bytes, emf);
  if (!imported) {
    std::fprintf(stderr, "[convert] okunamadi: Word dosyası okunamadı: %s\n",
                 imported.error().display().c_str());
    return 1;
  }
  const docx_import::ImportStats& s = imported->stats;
  std::fprintf(stderr,
               "[docx] %llu paragraf · %llu tablo · %llu görsel (EMF→PNG %llu) · atlanan vektör "
               "%zu · altbilgi %s · emoji %llu\n",
               static_cast<unsigned long long>(s.paragraphs),
               static_cast<unsigned long long>(s.tables), static_cast<unsigned long long>(s.images),
               static_cast<unsigned long long>(s.vectors_converted), s.lost_images.size(),
               s.footer_taken ? "true" : "false", static_cast<unsigned long long>(s.emoji_removed));
  auto udf = udf_io::write::write_udf(imported->document);
  if (!udf) {
    std::fprintf(stderr, "[convert] okunamadi: UDF üretilemedi: %s\n", udf.error().message.c_str());
    return 1;
  }
  // The program's own atomic write: a private temporary file beside the
  // target, flushed, then renamed over it.
  if (auto written = norvak_app::write_atomic(out_path, *udf); !written) {
    std::fprintf(stderr, "[convert] yazilamadi: %s\n", written.error().c_str());
    return 1;
  }
  std::fprintf(stderr, "[convert] %s -> %s (%zu bayt)\n", in_path.c_str(), out_path.c_str(),
               udf->size());
  return 0;
}
