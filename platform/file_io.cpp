// Whole-file reads and full writes over read(2) and write(2).
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::expected<std::string, int> read_whole_file(const std::filesystem::path& path) {
  // Opening a folder read-only succeeds; it is the first read that fails, with EISDIR.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::unexpected(errno);
  }
  std::string bytes;
  struct stat st {};
  // The size only reserves memory. The loop reads until end of file, so a file that reports size 0
  // or grows meanwhile is still read to its end.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return std::unexpected(error);
    }
    if (n == 0) {
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

int write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Resumes after the bytes already accepted: if 4 of 10 are taken, the next call offers the
    // last 6. Empty input never gets here and returns 0.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (n == 0) {
      return EIO; // a write that accepts nothing would loop forever
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

} // namespace platform
