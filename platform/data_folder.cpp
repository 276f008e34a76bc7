// The XDG data home as the stand-in for LOCALAPPDATA.
#include "platform/data_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace platform {
namespace {

// An environment value that is a usable absolute path, or empty.
std::string_view absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') {
    return {};
  }
  return value;
}

} // namespace

std::filesystem::path user_data_base() {
  if (std::string_view xdg = absolute_env("XDG_DATA_HOME"); !xdg.empty()) {
    return std::filesystem::path(xdg);
  }
  if (std::string_view home = absolute_env("HOME"); !home.empty()) {
    return std::filesystem::path(home) / ".local" / "share";
  }
  return std::filesystem::path(".");
}

std::filesystem::path data_folder_path() {
  return user_data_base() / kAppId;
}

void create_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.has_parent_path()) {
    std::filesystem::create_directories(folder.parent_path(), ec);
  }
  // mkdir applies the mode only when it creates the folder: an existing
  // folder keeps the mode its owner gave it.
  (void)::mkdir(folder.c_str(), 0700);
}

} // namespace platform
