// The crash-recovery store: the latest copy of every document being edited,
// kept under its recovery key (the document's path, or "draft:..." for one
// never saved) in the folder "recovery" of the data folder, as a pair of
// files named by the key's SHA-256: <hash>.udf (the bytes as sent) and
// <hash>.json (the sidecar: key, path, saved_at).
//
// A pair whose sidecar is missing or names no key is listed by
// recovery_orphans under the file name of its copy ("<hash>.udf"), and that
// name works as a key for every operation here, so such a copy can still be
// read, cleared or moved.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace norvak_app {

struct RecoveryInfo {
  std::string path;      // the document the copy belongs to ("" for a draft)
  std::string key;       // the recovery key
  uint64_t saved_at = 0; // Unix seconds of the copy
  bool newer = false;    // saved more than 2 s after the document file was written
  uint64_t size = 0;     // bytes of the .udf copy
  bool operator==(const RecoveryInfo&) const = default;
};

struct RecoveryPaths {
  std::filesystem::path udf;
  std::filesystem::path json;
};

inline constexpr std::string_view kDraftPrefix = "draft:";
inline constexpr uint64_t kPurgeDays = 30;

// data_dir()/recovery, created with its parents on every call (failures
// ignored: the file operations report them).
std::filesystem::path recovery_dir();

// SHA-256 of the key's UTF-8 bytes, 64 lower-case hexadecimal digits.
std::string recovery_key_hash(std::string_view key);

// The pair of a key: <hash>.udf and <hash>.json; a key that is itself the
// name of a copy ("<64 hex digits>.udf") names that pair directly.
RecoveryPaths recovery_paths(std::string_view key);

// The compact sidecar text: {"key":...,"path":...,"saved_at":...}.
std::string recovery_sidecar_text(std::string_view key, uint64_t saved_at);

// The record as a JSON object, members path, key, saved_at, newer, size.
void to_json(nlohmann::ordered_json& value, const RecoveryInfo& info);
// The same as compact text (invalid UTF-8 written as U+FFFD).
std::string recovery_info_json(const RecoveryInfo& info);

// The body of autosave: the copy, then its sidecar, each by write_atomic.
std::expected<void, std::string> write_recovery(std::string_view key,
                                                std::span<const uint8_t> bytes);

// The record of a pair, or nothing when the copy is missing or empty. What
// the sidecar lacks (or a sidecar that is absent, not UTF-8 or not JSON)
// comes from `fallback_key` and the copy's last-write time.
std::optional<RecoveryInfo> read_recovery_meta(const RecoveryPaths& pair,
                                               std::string_view fallback_key);

// The record when it exists and is newer than the document file, else nothing.
std::optional<RecoveryInfo> recovery_find(std::string_view key);

// The copy's bytes, or "kurtarma kopyası okunamadı: " + the cause.
std::expected<std::string, std::string> recovery_read(std::string_view key);

// Deletes the copy, then the sidecar; failures ignored.
void recovery_clear(std::string_view key);

// Moves the copy of `old_key` to `new_key` (a new sidecar, the time now);
// nothing when the keys are equal or the old copy cannot be read; the old
// pair stays when the new one could not be written.
void recovery_rename(std::string_view old_key, std::string_view new_key);

// The drafts (records without a path), newest first, ties in folder order.
std::vector<RecoveryInfo> recovery_orphans();

// Deletes pairs saved before now − days and stray temporary files written
// before then; everything else stays.
void purge_recovery(uint64_t days);

} // namespace norvak_app
