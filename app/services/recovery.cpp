// The recovery store over write_atomic and the sidecar JSON.
#include "app/services/recovery.h"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "agent-core/security.h"
#include "app/services/atomic_write.h"
#include "base/utf.h"
#include "platform/atomic_replace.h"
#include "platform/file_io.h"
#include "platform/file_times.h"

namespace norvak_app {
namespace {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Makes a view, not a copy, so the text behind `s` must outlive the span. The temporary text that
// write_recovery passes lives until the end of its full expression, after write_atomic has
// returned.
std::span<const uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// "<64 lower-case hex>.udf": the file name of a copy, usable as its key.
bool is_copy_file_name(std::string_view key) {
  // 64 digits and the 4 characters of ".udf" make 68, so the substr below takes exactly the
  // digits. A name with upper-case digits does not match and is hashed like any other key.
  if (key.size() != 68 || !key.ends_with(".udf")) {
    return false;
  }
  return key.substr(0, 64).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string dump(const ordered_json& value) {
  // Keys arrive as raw bytes; invalid UTF-8 is written with U+FFFD rather
  // than failing the write.
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Yields whatever JSON value the text holds, an array or a number too; member() is what insists on
// an object.
std::optional<nlohmann::json> read_sidecar(const fs::path& json_path) {
  auto text = platform::read_whole_file(json_path);
  if (!text || !base::is_valid_utf8(*text)) {
    return std::nullopt;
  }
  std::string_view rest = *text;
  // A loop, not a single test, so a text that begins with several byte order marks still parses.
  while (rest.starts_with(kBom)) {
    rest.remove_prefix(kBom.size());
  }
  // With exceptions off, a syntax error comes back as a discarded value, which the next test turns
  // into "no sidecar".
  nlohmann::json value = nlohmann::json::parse(rest, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) {
    return std::nullopt;
  }
  return value;
}

// The result points into `sidecar`, which must outlive it. Null covers an unreadable sidecar, one
// that is not an object and an absent member alike. A member holding JSON null gives a non-null
// pointer, so callers still test the type.
const nlohmann::json* member(const std::optional<nlohmann::json>& sidecar, const char* name) {
  if (!sidecar || !sidecar->is_object()) {
    return nullptr;
  }
  auto it = sidecar->find(name);
  return it == sidecar->end() ? nullptr : &*it;
}

} // namespace

fs::path recovery_dir() {
  const fs::path dir = agent_core::data_dir() / "recovery";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

std::string recovery_key_hash(std::string_view key) {
  return agent_core::sha256_hex(key);
}

RecoveryPaths recovery_paths(std::string_view key) {
  const fs::path dir = recovery_dir();
  // The name of a copy already carries the hash; hashing it again would lead to a different pair.
  // For the key "<hash>.udf" the stem is <hash> itself.
  const std::string stem =
      is_copy_file_name(key) ? std::string(key.substr(0, 64)) : recovery_key_hash(key);
  return {dir / (stem + ".udf"), dir / (stem + ".json")};
}

std::string recovery_sidecar_text(std::string_view key, uint64_t saved_at) {
  ordered_json sidecar;
  sidecar["key"] = std::string(key);
  // The empty path is what marks a draft: read_recovery_meta accepts it as a valid string instead
  // of using its fallback, and recovery_orphans selects records by it.
  sidecar["path"] = key.starts_with(kDraftPrefix) ? std::string() : std::string(key);
  sidecar["saved_at"] = saved_at;
  return dump(sidecar);
}

void to_json(nlohmann::ordered_json& value, const RecoveryInfo& info) {
  value = ordered_json::object();
  value["path"] = info.path;
  value["key"] = info.key;
  value["saved_at"] = info.saved_at;
  value["newer"] = info.newer;
  value["size"] = info.size;
}

std::string recovery_info_json(const RecoveryInfo& info) {
  return dump(ordered_json(info));
}

std::expected<void, std::string> write_recovery(std::string_view key,
                                                std::span<const uint8_t> bytes) {
  const RecoveryPaths pair = recovery_paths(key);
  if (auto done = write_atomic(pair.udf.string(), bytes); !done) {
    return done; // the sidecar never describes a copy that was not written
  }
  // If this second write fails, the new copy stays on disk beside the previous sidecar or none,
  // and the caller gets the error.
  return write_atomic(pair.json.string(),
                      as_bytes(recovery_sidecar_text(key, platform::now_unix())));
}

std::optional<RecoveryInfo> read_recovery_meta(const RecoveryPaths& pair,
                                               std::string_view fallback_key) {
  std::error_code ec;
  // The copy decides whether a record exists at all: with a sidecar alone, file_size sets `ec` and
  // there is no record.
  const auto size = fs::file_size(pair.udf, ec);
  if (ec || size == 0) {
    return std::nullopt;
  }
  const std::optional<nlohmann::json> sidecar = read_sidecar(pair.json);
  RecoveryInfo info;
  info.size = size;

  const nlohmann::json* path = member(sidecar, "path");
  // Each member falls back on its own, so a sidecar with a usable path but a broken saved_at still
  // supplies the path.
  info.path = path && path->is_string() ? path->get<std::string>() : std::string(fallback_key);

  const nlohmann::json* saved = member(sidecar, "saved_at");
  // A negative, fractional or textual saved_at fails this test and the copy's file time is used;
  // when that is unknown too, the result is 0.
  if (saved && saved->is_number_unsigned()) {
    info.saved_at = saved->get<uint64_t>();
  } else {
    info.saved_at = platform::last_write_unix(pair.udf).value_or(0);
  }

  // Without a document file there is nothing to compare with, so a draft always counts as newer.
  if (info.path.empty()) {
    info.newer = true;
  } else if (auto written = platform::last_write_unix(info.path)) {
    // The 2 s margin is strict: with the document written at 100, a copy saved at 102 is not newer
    // and one saved at 103 is. Adding to the left side, rather than subtracting from saved_at,
    // keeps a saved_at of 0 or 1 from wrapping around.
    info.newer = *written + 2 < info.saved_at;
  } else {
    info.newer = true; // the document is gone or has no usable time
  }

  const nlohmann::json* key = member(sidecar, "key");
  info.key = key && key->is_string() ? key->get<std::string>() : std::string(fallback_key);
  return info;
}

std::optional<RecoveryInfo> recovery_find(std::string_view key) {
  // A copy's file name stands for a key of a draft: it names no document.
  auto info = read_recovery_meta(recovery_paths(key), is_copy_file_name(key) ? "" : key);
  // A copy that is not newer is only withheld; its files stay on disk until they are cleared or
  // purged.
  if (info && info->newer) {
    return info;
  }
  return std::nullopt;
}

// Applies none of the checks of recovery_find: a copy that is empty or older than its document is
// returned as it is.
std::expected<std::string, std::string> recovery_read(std::string_view key) {
  auto bytes = platform::read_whole_file(recovery_paths(key).udf);
  if (!bytes) {
    return std::unexpected("kurtarma kopyası okunamadı: " + platform::os_error_text(bytes.error()));
  }
  return std::move(*bytes);
}

void recovery_clear(std::string_view key) {
  const RecoveryPaths pair = recovery_paths(key);
  std::error_code ec;
  // The copy goes first, because a sidecar left without one is no record to read_recovery_meta,
  // whereas a copy left without its sidecar would be listed as a draft.
  fs::remove(pair.udf, ec);
  fs::remove(pair.json, ec);
}

void recovery_rename(std::string_view old_key, std::string_view new_key) {
  // With equal keys the write and the clear below would hit the same pair, and the copy just
  // written would be deleted.
  if (old_key == new_key) {
    return;
  }
  auto bytes = platform::read_whole_file(recovery_paths(old_key).udf);
  if (!bytes) {
    return;
  }
  // The old pair is cleared only after both new files are written, so a failure at either one
  // leaves the old copy readable.
  if (write_recovery(new_key, as_bytes(*bytes))) {
    recovery_clear(old_key);
  }
}

std::vector<RecoveryInfo> recovery_orphans() {
  std::vector<RecoveryInfo> out;
  std::error_code ec;
  // If the folder cannot be opened, this constructor sets `ec` and gives the end iterator, so the
  // list is empty.
  for (const auto& entry : fs::directory_iterator(recovery_dir(), ec)) {
    const fs::path& udf = entry.path();
    if (udf.extension() != ".udf") {
      continue;
    }
    fs::path json = udf;
    json.replace_extension(".json");
    // The empty fallback makes a pair without a usable path pass as a draft; with a file name here
    // it would be skipped below.
    auto info = read_recovery_meta({udf, json}, "");
    if (!info || !info->path.empty()) {
      continue;
    }
    if (info->key.empty()) {
      // No sidecar key: the copy's file name is its key from now on.
      info->key = udf.filename().string();
    }
    out.push_back(std::move(*info));
  }
  std::stable_sort(out.begin(), out.end(), [](const RecoveryInfo& a, const RecoveryInfo& b) {
    return a.saved_at > b.saved_at;
  });
  return out;
}

void purge_recovery(uint64_t days) {
  // Dividing before multiplying keeps days * 86400 from overflowing, as the product is then at
  // most `now`. At now = 864000 (10 days), days = 3 gives the cutoff 604800, while days = 30 gives
  // 0, and since both age tests below are strict, nothing is deleted.
  const uint64_t now = platform::now_unix();
  // 0 when the clock is not available or smaller than the span.
  const uint64_t cutoff = days > now / 86400 ? 0 : now - days * 86400;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(recovery_dir(), ec)) {
    const fs::path& file = entry.path();
    const fs::path ext = file.extension();
    std::error_code rm;
    if (ext == kTempSuffix) {
      const auto written = platform::last_write_unix(file);
      // A temporary file whose time cannot be read is kept, and so is a recent one, which may
      // belong to a write still under way.
      if (written && *written < cutoff) {
        fs::remove(file, rm);
      }
    } else if (ext == ".udf") {
      fs::path json = file;
      json.replace_extension(".json");
      // Only saved_at matters here, so the empty fallback for path and key has no effect. An empty
      // copy gives no record and is left in place.
      auto info = read_recovery_meta({file, json}, "");
      if (info && info->saved_at < cutoff) {
        fs::remove(file, rm);
        fs::remove(json, rm);
      }
    }
  }
}

} // namespace norvak_app
