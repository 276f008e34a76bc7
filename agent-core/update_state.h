// The record of a newer release found on the update server, and the file
// "update.json" in the data folder through which the agent hands it to the
// desktop program (which also writes it after a check by hand, and reads and
// deletes it).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace agent_core {

// Five texts; an empty text stands for an absent value.
struct UpdateInfo {
  std::string version;
  std::string url;
  std::string sha256;
  std::string notes;
  std::string sig;
  bool operator==(const UpdateInfo&) const = default;
};

inline constexpr std::string_view kUpdateFileName = "update.json";

// The exact text of update.json: seven lines, two-space indent, keys in the
// order version, url, sha256, notes, sig, no line feed after the brace.
std::string update_file_text(const UpdateInfo& info);

// The compact object, members in the order version, url, sha256, notes, sig
// (the answer of pending_update).
std::string update_info_compact(const UpdateInfo& info);

// The record as a JSON value to embed in a larger answer: its members come
// out in sorted order (notes, sha256, sig, url, version).
nlohmann::json update_info_value(const UpdateInfo& info);

// Reads one record: an optional byte-order mark, one object, nothing but
// white space after it. "version" and "url" required, the other three
// optional (empty when absent), every known member a string, a member given
// twice an error, unknown members ignored. Errors name the field.
std::expected<UpdateInfo, std::string> parse_update_info(std::string_view text);

// Writes update.json in the data folder through a temporary file of this
// writer's own ("update.json.XXXXXX.tmp") renamed over it. Failures are
// logged ("update.json yazilamadi: " + cause) and swallowed.
void write_update_json(const UpdateInfo& info);

// The pending update: the record of update.json when its version is newer
// than kInstalledVersion. A missing file gives nothing; bad JSON is logged
// ("update.json okunamadı (bozuk JSON): " + message) and the file kept; a
// record that is not newer deletes the file.
std::optional<UpdateInfo> read_update_state();

// Deletes update.json; every failure is ignored.
void remove_update_state();

} // namespace agent_core
