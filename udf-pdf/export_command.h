// The body of the command "export_pdf_to" ("PDF'e Aktar"): the stashed copy
// of the open document converted to PDF and handed to the program's atomic
// file writer for the path the user chose. The command layer copies the
// stash under its lock, passes the copy and its writer here, and empties the
// stash only once the file is written, so a failed write can be retried.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "snapshot/fontset.h"
#include "udf-pdf/parallel.h"

namespace udf_pdf {

inline constexpr std::string_view kNothingStashed = "belge saklanmadı (önce stash_doc)";

// Writes a whole file so that it is either the old file or the complete new
// one (the desktop program's write_atomic); nothing or its error text.
using FileWriter = std::function<std::expected<void, std::string>(std::string_view path,
                                                                  std::span<const uint8_t> bytes)>;

// `stashed`: the stash's bytes, nothing when nothing is stashed. `fonts`:
// a font set to lay out with (the application's), or null to load the
// fonts of the document's families as a prepared document does. Errors,
// unchanged: kNothingStashed; the export's ("UDF parse: …"); the writer's.
// The writer is called only with a complete PDF. Neither reads nor changes
// anything but its arguments and what the writer writes. The file is made
// on up to `threads` threads and is the same for any number.
std::expected<void, std::string> export_pdf_to(std::optional<std::span<const uint8_t>> stashed,
                                               std::string_view path, bool compress_images,
                                               const FileWriter& write,
                                               const snapshot::fontset::FontSet* fonts = nullptr,
                                               uint32_t threads = kEveryCore);

} // namespace udf_pdf
