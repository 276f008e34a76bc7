// UTC time stamps of Unix seconds: the text of telemetry events and cloud
// documents, and (with a space for the "T" and no "Z") of every log line.
#pragma once

#include <cstdint>
#include <string>

namespace agent_core {

// YYYY-MM-DDTHH:MM:SSZ in the proleptic Gregorian calendar: the year padded
// to at least four digits (a negative year keeps its sign before the
// padding), never failing for any 64-bit value.
std::string rfc3339_utc(int64_t unix_seconds);

// The log form: YYYY-MM-DD HH:MM:SS.
std::string log_time_stamp(int64_t unix_seconds);

} // namespace agent_core
