// The write probe over open(2), fcntl(2) and flock(2).
#include "platform/write_probe.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool held_by_other(int fd) {
  struct flock probe {};
  // Asking about a write lock makes any record lock conflict, read or write; without a conflict
  // the kernel sets l_type to F_UNLCK.
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0; // the whole file
  if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) {
    return true;
  }
  // Shared flocks coexist, so only an exclusive one gives EWOULDBLOCK here; any other error counts
  // as not held.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK;
  }
  ::flock(fd, LOCK_UN);
  return false;
}

bool folder_writable(const std::filesystem::path& folder) {
  const char* at = folder.empty() ? "." : folder.c_str();
  // Adding or removing entries needs both write and search permission; AT_EACCESS checks the
  // effective ids, not the real ones.
  return ::faccessat(AT_FDCWD, at, W_OK | X_OK, AT_EACCESS) == 0;
}

WriteOpen open_existing_for_write(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    switch (errno) {
    case ETXTBSY:
      return WriteOpen::held;
    case EACCES:
    case EPERM:
      return WriteOpen::access_denied;
    default:
      return WriteOpen::other_failure;
    }
  }
  const bool held = held_by_other(fd);
  ::close(fd);
  return held ? WriteOpen::held : WriteOpen::opened;
}

std::optional<bool> read_only_attribute(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  // Mode 0444 gives true, 0644 false; who owns the file and who asks play no part.
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

} // namespace platform
