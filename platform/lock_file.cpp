// Lock files: flock(2) on files in the runtime folder.
#include "platform/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <utility>

#include "platform/runtime_folder.h"

namespace platform {
namespace {

// The pause between tries in lock_within; flock itself offers no timeout.
constexpr auto kPollStep = std::chrono::milliseconds(5);

bool plain_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// O_NOFOLLOW makes the open fail when the last component is a symbolic link. The lockers pass
// O_CREAT; held() passes 0, so that asking about a lock creates no file.
int open_lock_file(const std::filesystem::path& path, int extra_flags) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | extra_flags, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int flock_retrying(int fd, int operation) {
  int rc = 0;
  do {
    rc = ::flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

} // namespace

std::filesystem::path kernel_object_path(std::string_view name, std::string_view extension) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string file;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // The percent sign is not a plain byte, so it is escaped too and two different names cannot
    // give the same text. "a/b" becomes "a%2Fb", and ".." becomes "%2E.".
    if (plain_byte(c) && !(i == 0 && c == '.')) {
      file += static_cast<char>(c);
    } else {
      file += '%';
      file += kHex[c >> 4];
      file += kHex[c & 15];
    }
  }
  file += extension;
  return runtime_folder() / file;
}

std::filesystem::path lock_file_path(std::string_view name) {
  return kernel_object_path(name, ".lock");
}

std::expected<LockFile, int> LockFile::try_lock(const std::filesystem::path& path) {
  const int fd = open_lock_file(path, O_CREAT);
  if (fd < 0) {
    return std::unexpected(errno);
  }
  if (flock_retrying(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is kept before close can change it.
    const int error = errno;
    ::close(fd);
    return std::unexpected(error);
  }
  return LockFile(fd);
}

std::expected<LockFile, int> LockFile::lock_within(const std::filesystem::path& path,
                                                   std::chrono::milliseconds timeout) {
  const int fd = open_lock_file(path, O_CREAT);
  if (fd < 0) {
    return std::unexpected(errno);
  }
  // The steady clock is used so that setting the system time neither shortens nor stretches the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // The try comes before the deadline test, so a zero timeout still makes one attempt. The last
    // sleep may overrun the deadline by about one poll step.
    if (flock_retrying(fd, LOCK_EX | LOCK_NB) == 0) {
      return LockFile(fd);
    }
    const int error = errno;
    if (error != EWOULDBLOCK) {
      ::close(fd);
      return std::unexpected(error);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return std::unexpected(ETIMEDOUT);
    }
    std::this_thread::sleep_for(kPollStep);
  }
}

bool LockFile::held(const std::filesystem::path& path) {
  const int fd = open_lock_file(path, 0);
  if (fd < 0) {
    return false;
  }
  // A shared lock clashes only with an exclusive one, so two tests at the same moment do not take
  // each other for a holder. Failures other than EWOULDBLOCK count as not held.
  const bool taken = flock_retrying(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd); // also drops the shared lock of the test
  return taken;
}

LockFile::LockFile(LockFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  // Without this test, a self-move would close the descriptor it is about to keep.
  if (this != &other) {
    // Closing drops the lock this object held until now, before it takes over the other one.
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LockFile::~LockFile() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

int LockFile::release_descriptor() {
  // Leaves -1 behind, so the destructor no longer closes the descriptor; from here on the caller
  // must, or the lock lasts until the process ends.
  return std::exchange(fd_, -1);
}

} // namespace platform
