// The runtime folder: XDG_RUNTIME_DIR when it is private, else the data
// folder.
#include "platform/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/data_folder.h"

namespace platform {
namespace {

std::string octal_mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Once per folder and reason: every kernel object asks for the folder, and
// one line says all there is to say.
void report_refusal(const std::filesystem::path& folder, const std::string& fault) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  const std::string line = "[iz] çalışma klasörü reddedildi (" + folder.string() + "): " + fault +
                           " — yerine veri klasörü kullanılıyor\n";
  {
    std::lock_guard lock(mutex);
    if (!reported.insert(line).second) {
      return;
    }
  }
  // One write, so that lines of several threads do not interleave.
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

} // namespace

std::optional<std::string> private_folder_fault(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    return "klasöre erişilemiyor (errno " + std::to_string(errno) + ")";
  }
  if (S_ISLNK(st.st_mode)) {
    return std::string("klasör değil, bağlantı");
  }
  if (!S_ISDIR(st.st_mode)) {
    return std::string("klasör değil");
  }
  if (st.st_uid != ::geteuid()) {
    return "sahibi bu kullanıcı değil (uid " + std::to_string(st.st_uid) + ")";
  }
  if ((st.st_mode & 07777) != 0700) {
    return "izinleri 0700 değil (" + octal_mode(st.st_mode) + ")";
  }
  return std::nullopt;
}

std::filesystem::path runtime_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    const std::filesystem::path folder = std::filesystem::path(runtime) / kAppId;
    create_private_folder(folder);
    const auto fault = private_folder_fault(folder);
    if (!fault) {
      return folder;
    }
    report_refusal(folder, *fault);
  }
  std::filesystem::path folder = data_folder_path();
  create_private_folder(folder);
  return folder;
}

} // namespace platform
