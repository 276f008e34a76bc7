// The body of the command "export_pdf_to" ("PDF'e Aktar"): the stashed copy
// of the open document converted to PDF and written atomically to the path
// the user chose. The dispatcher decodes the arguments, copies the stash
// under its lock and passes the copy here; it must not empty the stash: a
// failed write can then be retried and the preview keeps working.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "snapshot/fontset.h"

namespace udf_pdf {

inline constexpr std::string_view kNothingStashed = "belge saklanmadı (önce stash_doc)";

// `stashed`: the stash's bytes, nothing when nothing is stashed. `fonts`:
// a font set to lay out with (the application's), or null to load the
// fonts of the document's families as a prepared document does. Errors,
// unchanged: kNothingStashed; the export's ("UDF parse: …"); write_atomic's.
// Neither reads nor changes anything but its arguments and the target file.
std::expected<void, std::string> export_pdf_to(std::optional<std::span<const uint8_t>> stashed,
                                               std::string_view path, bool compress_images,
                                               const snapshot::fontset::FontSet* fonts = nullptr);

} // namespace udf_pdf
