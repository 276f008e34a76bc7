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
// it, renames it over `target` and fsyncs the folder. A target reached
// through a symbolic link is the file the link points to; the link stays.
// The temporary file has no name until the rename where the file system
// allows, so a crash leaves no copy behind; otherwise the next write to the
// same target removes what a crashed writer left. Errors (Turkish, with the
// OS cause "<message> (os error <n>)"):
//   "geçici dosya oluşturulamadı (<pattern>): <cause>"
//   "yazma başarısız: <cause>"
//   "diske yazma (fsync) başarısız: <cause>"
//   "dosya değiştirilemedi: <cause>"  (also for an existing target that is
//                                      read-only by its mode bits, even for
//                                      root, not writable, or under another
//                                      process's record lock, as Windows
//                                      refuses those)
// The temporary file is removed on every failure; the target keeps its
// mode and, where the system allows, its owner.
std::expected<void, std::string> write_atomic(std::string_view target,
                                              std::span<const uint8_t> bytes);

} // namespace norvak_app
