// The per-user data folder of both programs. Windows keeps it under
// %LOCALAPPDATA%; here it lives under the XDG data home, the folder where
// Linux desktop programs keep their per-user data.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// The application identifier: the name of the data and runtime folders.
inline constexpr std::string_view kAppId = "com.norvak.editor";

// The folder that stands for LOCALAPPDATA: $XDG_DATA_HOME when it is set to
// an absolute path, else $HOME/.local/share when HOME is an absolute path,
// else "." (the current folder). Relative values are ignored, as the XDG
// rules ask. Nothing is created.
std::filesystem::path user_data_base();

// user_data_base() joined with kAppId; nothing is created.
std::filesystem::path data_folder_path();

// Creates `folder` and its missing parents; the last component is made
// private to the user (0700), as the Windows per-user folder is. Every
// failure is ignored: later file operations report their own.
void create_private_folder(const std::filesystem::path& folder);

} // namespace platform
