// Every whole-file write of the desktop program (saved documents, exports,
// thumbnails, recovery copies, the command-line conversion) goes through
// write_atomic: the target is at every moment either the old file or the
// complete new one, and a failure leaves it as it was.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace norvak_app {

inline constexpr std::string_view kTempSuffix = ".norvak_tmp";

// The temporary file's name pattern beside the target: "." + the target's
// file name ("kayit" when the path names none) + "." + six characters that
// make it this writer's own + ".norvak_tmp". The six characters are
// "XXXXXX" in this pattern.
std::string temp_pattern_for(std::string_view target);

// Writes `bytes` to a fresh temporary file in the target's folder, fsyncs
// it, renames it over `target` and fsyncs the folder. Errors (Turkish, with
// the OS cause "<message> (os error <n>)"):
//   "geçici dosya oluşturulamadı (<pattern>): <cause>"
//   "yazma başarısız: <cause>"
//   "diske yazma (fsync) başarısız: <cause>"
//   "dosya değiştirilemedi: <cause>"  (also for an existing target that is
//                                      not writable, as Windows refuses it)
// The temporary file is removed on every failure.
std::expected<void, std::string> write_atomic(std::string_view target,
                                              std::span<const uint8_t> bytes);

} // namespace norvak_app
