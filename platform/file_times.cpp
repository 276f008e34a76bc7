// File times from stat(2) and the real-time clock.
#include "platform/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace platform {

std::optional<uint64_t> last_write_unix(const std::filesystem::path& path) {
  struct stat st {};
  // The sign is tested before the cast, which would turn a negative time into a huge unsigned one.
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(st.st_mtim.tv_sec);
}

bool set_last_write_unix(const std::filesystem::path& path, int64_t unix_seconds) {
  // Zeroed, so the nanoseconds stay 0 and the stored time is a whole second. Entry 0 is the access
  // time, entry 1 the write time.
  struct timespec times[2] = {};
  times[0].tv_sec = static_cast<time_t>(unix_seconds);
  times[1].tv_sec = static_cast<time_t>(unix_seconds);
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

uint64_t now_unix() {
  struct timespec now {};
  // A failing clock gives 0 as well, so callers cannot tell it from 1970 itself.
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) {
    return 0;
  }
  return static_cast<uint64_t>(now.tv_sec);
}

} // namespace platform
