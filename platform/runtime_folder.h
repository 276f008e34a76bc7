// The folder for the stand-ins of Windows' session-local kernel objects
// (named mutexes and events as lock and event files, the single-instance
// socket). It lives in the user's runtime folder, which the session owns and
// clears at logout, as Windows clears the Local\ namespace.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// $XDG_RUNTIME_DIR/com.norvak.editor when XDG_RUNTIME_DIR is an absolute
// path and that folder is private to this user (private_folder_fault), else
// the data folder (data_folder_path()). Either folder is created (0700)
// when absent; a failure to create is ignored and the path returned anyway.
// A runtime folder refused as not private is reported once per process on
// standard error ("[iz] çalışma klasörü reddedildi …").
std::filesystem::path runtime_folder();

// Why `folder` may not hold this user's kernel objects, as a Turkish
// phrase; nothing when it may. It must be a directory itself (not a link to
// one), belong to the effective user and have mode 0700: otherwise another
// local user could plant, swap or read a lock, an event or the hand-over
// socket in it.
std::optional<std::string> private_folder_fault(const std::filesystem::path& folder);

} // namespace platform
