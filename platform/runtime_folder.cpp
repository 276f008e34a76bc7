// The runtime folder: XDG_RUNTIME_DIR, or the data folder without one.
#include "platform/runtime_folder.h"

#include <cstdlib>

#include "platform/data_folder.h"

namespace platform {

std::filesystem::path runtime_folder() {
  std::filesystem::path folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    folder = std::filesystem::path(runtime) / kAppId;
  } else {
    folder = data_folder_path();
  }
  create_private_folder(folder);
  return folder;
}

} // namespace platform
