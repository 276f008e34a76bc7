// Writing a file so that a reader sees either the old file or the complete
// new one: a temporary file beside the target, written, flushed to the disk,
// then renamed over the target. Native only.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace udf_pdf {

// The temporary file of a target: ".{file name}.norvak_tmp" in the
// target's folder ("kayit" when the target names no file).
std::string temp_path_for(std::string_view target);

// Errors (the cause is the system's message and " (os error N)"):
// "geçici dosya oluşturulamadı ({temp}): {cause}", "yazma başarısız: {cause}",
// "diske yazma (fsync) başarısız: {cause}", "dosya değiştirilemedi: {cause}".
// On every failure the temporary file is removed and the target is left as
// it was.
std::expected<void, std::string> write_atomic(std::string_view target,
                                              std::span<const uint8_t> bytes);

} // namespace udf_pdf
