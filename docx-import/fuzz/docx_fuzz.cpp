// Fuzzing the Word import with package bytes. Two shapes of input: raw bytes
// are the .docx itself (so the zip reader's refusals are exercised too), and
// an input starting with "#parts\n" is a list of part texts separated by NUL
// bytes, zipped here, so that mutations reach the XML of the parts instead of
// breaking the archive's checksums. Every input must give a document that
// writes as UDF and reads back, or an error with a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "base/zip.h"
#include "docx-import/docx_import.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"

namespace {

constexpr std::string_view kPartsMagic = "#parts\n";
constexpr const char* kPartNames[] = {
    "word/document.xml",
    "word/styles.xml",
    "word/numbering.xml",
    "word/footer1.xml",
    "word/_rels/document.xml.rels",
    "word/media/image1.png",
    "word/media/image2.emf",
};

std::vector<uint8_t> zip_parts(std::string_view text) {
  base::ZipWriter zip({.method = base::kZipStored, .level = 0});
  std::size_t part = 0;
  while (part < std::size(kPartNames)) {
    const std::size_t nul = text.find('\0');
    const std::string_view body = text.substr(0, nul);
    auto ok = zip.add(kPartNames[part++],
                      std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
    if (!ok || nul == std::string_view::npos) {
      break;
    }
    text.remove_prefix(nul + 1);
  }
  auto out = std::move(zip).finish();
  return out ? std::move(*out) : std::vector<uint8_t>{};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> zipped;
  std::span<const uint8_t> package(data, size);
  if (text.starts_with(kPartsMagic)) {
    zipped = zip_parts(text.substr(kPartsMagic.size()));
    package = zipped;
  }
  // A converter that succeeds for some pictures and fails for others.
  const docx_import::VectorConverter converter = [](std::span<const uint8_t> picture) {
    return picture.size() % 2 == 0 ? std::optional(std::vector<uint8_t>{0x89, 'P', 'N', 'G'})
                                   : std::nullopt;
  };
  auto imported = docx_import::import_docx(package, converter);
  if (!imported) {
    if (imported.error().message.empty()) {
      std::abort(); // every error explains itself
    }
    return 0;
  }
  auto udf = udf_io::write::write_udf(imported->document);
  if (!udf) {
    std::abort();
  }
  auto back = udf_io::parse_udf(*udf);
  // The writer ends a text that does not end a paragraph (an empty body, a
  // table without rows) with a line feed of its own.
  std::string expected = imported->document.text;
  if (expected.empty() || expected.back() != '\n') {
    expected += '\n';
  }
  if (!back || back->text != expected) {
    std::abort(); // an imported document always opens again as it was made
  }
  return 0;
}
