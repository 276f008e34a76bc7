// Desktop entry files (the freedesktop.org Desktop Entry standard): the
// Linux stand-in for the registry values that name a program to the
// desktop (autostart, file types, the name and icon of notifications).
// Values are escaped as that standard asks, so that any path this
// system can write comes back unchanged when the desktop reads it.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The XDG config home: $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config when HOME is; nothing otherwise (relative values are
// ignored, as the XDG rules ask).
std::optional<std::filesystem::path> user_config_base();

// "applications" in the XDG data home, where per-user desktop entries
// live; nothing when the data home is not an absolute path.
std::optional<std::filesystem::path> user_applications_folder();

// A value of type string: backslash, line feed, tab and carriage return
// written as the escapes \\, \n, \t, \r; a leading blank as \s.
std::string desktop_string(std::string_view text);

// A program path as the first argument of an Exec value: bare when it holds
// only characters that need no quoting (unless `always_quote`), else in
// double quotes with ", `, $ and \ escaped; then the string escapes applied
// and % doubled. Nothing for a path that is not valid UTF-8 or holds a
// control character: no Exec value can carry it.
std::optional<std::string> desktop_exec_program(const std::filesystem::path& program,
                                                bool always_quote);

// A desktop file's text is read only up to this size; a larger file counts
// as unreadable.
inline constexpr std::size_t kMaxDesktopFileBytes = 65536;

// The file's text; nothing when it is missing, unreadable or too large.
std::optional<std::string> read_desktop_file(const std::filesystem::path& path);

// Writes `text` as the whole file, atomically, creating missing folders.
// The error: the step that failed and the system's text.
std::expected<void, std::string> write_desktop_file(const std::filesystem::path& path,
                                                    std::string_view text);

} // namespace platform
