// export_pdf_to: convert, then write; the input is only read.
#include "udf-pdf/export_command.h"

#include "udf-pdf/export.h"

namespace udf_pdf {

// Each failure returns before the writer is reached, so the target is not touched unless the
// conversion succeeded.
std::expected<void, std::string> export_pdf_to(std::optional<std::span<const uint8_t>> stashed,
                                               std::string_view path, bool compress_images,
                                               const FileWriter& write,
                                               const snapshot::fontset::FontSet* fonts,
                                               uint32_t threads) {
  if (!stashed) {
    return std::unexpected(std::string(kNothingStashed));
  }
  // Both branches give the same result type; they differ only in where the fonts come from.
  auto pdf = fonts != nullptr
                 ? export_::export_udf_to_pdf_with(*stashed, compress_images, *fonts, threads)
                 : export_::export_udf_to_pdf(*stashed, compress_images, threads);
  if (!pdf) {
    return std::unexpected(std::move(pdf.error().message));
  }
  // The writer's result is passed on as it is, error text included.
  return write(path, *pdf);
}

} // namespace udf_pdf
