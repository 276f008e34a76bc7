// The once-a-day gate of the update toast: update_toasted.txt in the data
// folder names the version last announced and when (Unix seconds). A toast
// for that version waits until the stamp is more than 86399 seconds old; a
// new version opens the gate at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace norvak_agent {

inline constexpr std::string_view kToastGateFile = "update_toasted.txt";

// A stamp at most this old keeps the toast of its version back (86399, so
// that at exactly one day the toast shows again).
inline constexpr uint64_t kToastGateSeconds = 86399;

std::filesystem::path toast_gate_path();

// Whether a toast of `version` may show at `now`, given the gate file's text
// (nothing: missing, unreadable or not UTF-8). Lines end at line feeds (a
// carriage return before one belongs to it); the first line trimmed must
// equal `version`, the second trimmed must be a plain 64-bit decimal (an
// optional "+", digits) no more than kToastGateSeconds before `now` (a
// stamp in the future counts as age 0). Anything else opens the gate.
bool toast_gate_opens(const std::optional<std::string>& gate_text, std::string_view version,
                      uint64_t now);

// The file's text after a toast: version, a line feed, the stamp.
std::string toast_gate_text(std::string_view version, uint64_t now);

// The gate file's text, as toast_gate_opens takes it.
std::optional<std::string> read_toast_gate();

// Writes the gate file afresh; a failure is ignored.
void write_toast_gate(std::string_view version, uint64_t now);

} // namespace norvak_agent
