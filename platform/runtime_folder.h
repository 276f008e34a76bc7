// The folder for the stand-ins of Windows' session-local kernel objects
// (named mutexes and events as lock and event files, the single-instance
// socket). It lives in the user's runtime folder, which the session owns and
// clears at logout, as Windows clears the Local\ namespace.
#pragma once

#include <filesystem>

namespace platform {

// $XDG_RUNTIME_DIR/com.norvak.editor when XDG_RUNTIME_DIR is an absolute
// path, else the data folder (data_folder_path()). The folder is created
// (0700) when absent; a failure is ignored and the path returned anyway.
std::filesystem::path runtime_folder();

} // namespace platform
