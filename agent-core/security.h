// The data folder both programs keep their files in, and the identifier of
// this installation under which telemetry is stored. Neither keeps state:
// every call recomputes from the environment and the machine.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace agent_core {

// The data folder (platform::data_folder_path(): the XDG data home joined
// with "com.norvak.editor"), created with its missing parents when absent.
// Never fails: a folder that cannot be made is returned all the same.
std::filesystem::path data_dir();

// SHA-256 as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::span<const uint8_t> bytes);
std::string sha256_hex(std::string_view text);

// 64 lower-case hexadecimal digits: SHA-256 of the identity text, which is
// the first of: the trimmed text of /etc/machine-id (platform::machine_guid),
// the variable COMPUTERNAME unchanged (even empty; only when it is valid
// UTF-8), "unknown". It never holds the identity text itself.
std::string machine_id();

// machine_id() with another identity file (tests).
std::string machine_id_from(const std::filesystem::path& machine_id_file);

} // namespace agent_core
