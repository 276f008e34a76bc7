// File times and the clock as whole Unix seconds, the unit of every time the
// programs store. A time before 1970 counts as not available.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

// The file's last-write time (following links), truncated to whole seconds;
// nothing when the file cannot be examined or the time is before 1970.
std::optional<uint64_t> last_write_unix(const std::filesystem::path& path);

// Sets the file's last-access and last-write times to `unix_seconds`
// (negative values allowed). False when the system refuses.
bool set_last_write_unix(const std::filesystem::path& path, int64_t unix_seconds);

// The system clock in whole Unix seconds, fractions dropped; 0 when the clock
// reads earlier than 1970.
uint64_t now_unix();

} // namespace platform
