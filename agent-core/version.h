// Version numbers of releases: a total parse into five numbers compared in
// order, so any text, however malformed, has a place in the order.
#pragma once

#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace agent_core {

// The installed version, shared by both programs (it also ends the user
// agent of the agent core's requests).
inline constexpr std::string_view kInstalledVersion = "1.0.0-rc.36";

// No pre-release part: both pre-release fields take this largest value, so
// a release ranks above every pre-release of the same core version.
inline constexpr uint64_t kNoPreRelease = std::numeric_limits<uint64_t>::max();

struct Version {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  uint64_t pre_kind = kNoPreRelease;   // 3 rc, 2 beta, 1 alpha, 0 any other text
  uint64_t pre_number = kNoPreRelease; // last decimal piece of the pre-release part
  auto operator<=>(const Version&) const = default;
};

// Trim Unicode white space, drop every leading lower-case "v", split at the
// first "-" into core and pre-release parts; unreadable pieces count as 0.
Version parse_version(std::string_view text);

// True only when `candidate` is strictly greater than `installed`.
bool is_newer_version(std::string_view candidate, std::string_view installed);

// An optional "+" and one or more ASCII digits, at most 2^64 − 1; nothing
// else (no white space, no sign "-").
std::optional<uint64_t> parse_plain_decimal(std::string_view text);

} // namespace agent_core
