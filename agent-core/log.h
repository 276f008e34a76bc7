// The log files: one time-stamped line per record, appended with one write,
// the file started anew once it exceeds 512 KiB. agent.log is the agent
// core's; the desktop program keeps norvak.log beside it with the same
// format. Logging never fails its caller: what cannot be written is lost.
//
// Secrets (PINs, keys, the telemetry key) must never reach a log. Code that
// holds one registers it with add_log_secret for as long as it may appear in
// a message: every record written here (and every trace line of the desktop
// program) has each registered secret replaced by kSecretMask first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace agent_core {

// A file larger than this before an append is deleted first.
inline constexpr uint64_t kLogSizeLimit = 524288;

inline constexpr std::string_view kSecretMask = "***";

// "[" + log_time_stamp(now) + "] " + message + "\n"; the message is kept as
// it is (a line feed inside makes a record of several lines).
std::string log_record(int64_t unix_seconds, std::string_view message);

// Appends log_record(now, scrub_secrets(message)) to `path`.
void append_log(const std::filesystem::path& path, std::string_view message);

// append_log on the file of that name in data_dir().
void append_named_log(std::string_view file_name, std::string_view message);

// append_named_log("agent.log", message).
void log(std::string_view message);

// Secrets to keep out of every log line. Empty texts are ignored.
void add_log_secret(std::string_view secret);
void remove_log_secret(std::string_view secret);
// The text with every registered secret replaced by kSecretMask.
std::string scrub_secrets(std::string_view text);

} // namespace agent_core
