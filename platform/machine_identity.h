// The installation's identity text. Windows keeps a GUID per installation in
// the registry (MachineGuid); Linux keeps one in /etc/machine-id.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

inline constexpr const char* kMachineIdFile = "/etc/machine-id";

// The identity text in `file`: read whole (at most 256 bytes, the size of
// the registry read it stands for; a longer file counts as unreadable),
// decoded as UTF-8 with each bad sequence as U+FFFD, trailing U+0000
// removed, then Unicode white space trimmed at both ends. Nothing when the
// file is missing, unreadable, too long, or nothing remains.
std::optional<std::string> machine_guid(const std::filesystem::path& file = kMachineIdFile);

} // namespace platform
