// The update manifest check: latest.json fetched from the maker's update
// server, read, compared with the installed version and, for a newer one,
// accepted only with a valid Ed25519 signature of the maker over the
// version and the digest. Both programs run it: the agent every cycle, the
// desktop program when the user asks.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "agent-core/update_state.h"

namespace agent_core {

// The most of a manifest's body that is received; a longer one is not read.
inline constexpr std::size_t kMaxManifestBytes = 1024 * 1024;

// Nothing: no newer version. An error: the Turkish text of what failed.
using ManifestOutcome = std::expected<std::optional<UpdateInfo>, std::string>;

// "norvak-latest:" + version + ":" + sha256 with its ASCII letters lowered.
std::string manifest_message(std::string_view version, std::string_view sha256);

// Whether the record's sig (trimmed; empty never holds) verifies over its
// manifest_message with the key of the settings.
bool verify_manifest_signature(const UpdateInfo& info);

// The record a manifest body holds: a JSON object (no member twice) with
// "version" and "url" as strings ("manifestte sürüm yok", "manifestte adres
// yok"); "sha256", "notes" and "sig" empty unless strings; other members
// ignored. Unreadable JSON: "manifest okunamadı: " + cause.
std::expected<UpdateInfo, std::string> read_manifest(std::string_view body);

// GET of the settings' manifest address with "Cache-Control: no-cache",
// then read_manifest, the version test and the signature. Logs a status
// outside 2xx and a rejected signature; blocks for at most the manifest
// time-out.
ManifestOutcome fetch_update_manifest();

// The agent cycle's entry: fetch_update_manifest with errors dropped.
std::optional<UpdateInfo> check_for_update();

} // namespace agent_core
