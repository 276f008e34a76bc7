// The command-line conversion: "norvak-app --convert IN OUT" turns a Word
// document (or copies a UDF file) into a UDF file without a window, thread,
// gate or log file; its lines go to stderr only.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace norvak_app {

inline constexpr int kConvertOk = 0;
inline constexpr int kConvertFailed = 1;
inline constexpr int kConvertUsage = 2;

// The exit code of the conversion when the arguments (program path first)
// hold "--convert", else nothing.
std::optional<int> run_convert(std::span<const std::string> args);

} // namespace norvak_app
