// Atomic whole-file replacement with mkstemps, fsync and rename(2).
#include "platform/atomic_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/file_io.h"

namespace platform {
namespace {

// The process umask without changing it (umask(2) can only be read by
// setting it, which races with other threads creating files).
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:")) {
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
  }
  return 022;
}

mode_t mode_for(const std::filesystem::path& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    return st.st_mode & 07777;
  }
  return 0666 & ~current_umask();
}

void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    (void)::fsync(fd);
    ::close(fd);
  }
}

} // namespace

std::string os_error_text(int os_error) {
  return std::generic_category().message(os_error) + " (os error " + std::to_string(os_error) + ")";
}

std::expected<void, ReplaceError> replace_file(const std::filesystem::path& target,
                                               std::span<const uint8_t> bytes,
                                               std::string_view temp_prefix,
                                               std::string_view temp_suffix) {
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string pattern = (folder / std::string(temp_prefix)).string();
  pattern += "XXXXXX";
  pattern += temp_suffix;

  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemps(name.data(), static_cast<int>(temp_suffix.size()), O_CLOEXEC);
  if (fd < 0) {
    return std::unexpected(ReplaceError{ReplaceStep::create_temp, errno, pattern});
  }
  const std::string temp(name.data());
  auto fail = [&](ReplaceStep step, int error) {
    ::unlink(temp.c_str());
    return std::unexpected(ReplaceError{step, error, temp});
  };

  int error = ::fchmod(fd, mode_for(target)) != 0
                  ? errno
                  : write_all(fd, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  if (error != 0) {
    ::close(fd);
    return fail(ReplaceStep::write, error);
  }
  if (::fsync(fd) != 0) {
    error = errno;
    ::close(fd);
    return fail(ReplaceStep::flush, error);
  }
  if (::close(fd) != 0) {
    return fail(ReplaceStep::write, errno);
  }
  // Windows refuses to replace a read-only file; rename(2) would not.
  if (::faccessat(AT_FDCWD, target.c_str(), F_OK, AT_EACCESS) == 0 &&
      ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return fail(ReplaceStep::replace, errno);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    return fail(ReplaceStep::replace, errno);
  }
  sync_folder(folder);
  return {};
}

} // namespace platform
