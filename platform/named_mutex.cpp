// Named mutexes as flock(2) on lock files in the runtime folder.
#include "platform/named_mutex.h"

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

// Bytes that may stand in a file name as they are. The ranges are spelled out, so the answer does
// not change with the locale. "%" is not among them and gets escaped itself, which keeps two
// different names from ending up in one file.
bool plain_name_byte(char c, bool first) {
  if (c == '.') {
    return !first;
  }
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// The lock file, opened for locking; the descriptor is not inherited by
// programs this process starts, so none of them keeps a mutex alive.
int open_lock_file(std::string_view name, bool create) {
  const std::filesystem::path path = named_mutex_path(name);
  // With O_NOFOLLOW a symbolic link at the path makes the open fail instead of locking whatever it
  // points to.
  int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
  if (create) {
    flags |= O_CREAT;
  }
  return ::open(path.c_str(), flags, 0600);
}

} // namespace

std::filesystem::path named_mutex_path(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string file;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (plain_name_byte(c, i == 0)) {
      file += c;
    } else {
      // Made unsigned before the shift: a plain char above 0x7F may be negative and would index in
      // front of kHex. "a/b" becomes "a%2Fb.lock".
      const auto b = static_cast<unsigned char>(c);
      file += '%';
      file += kHex[b >> 4];
      file += kHex[b & 0x0F];
    }
  }
  file += ".lock";
  return runtime_folder() / file;
}

std::expected<NamedMutex, NamedMutex::Error> NamedMutex::create_owned(std::string_view name) {
  const int fd = open_lock_file(name, true);
  if (fd < 0) {
    return std::unexpected(Error{Failure::os_error, errno});
  }
  // The lock belongs to this one opening of the file, so a second create_owned of the name fails
  // even within the same process.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since close may change errno.
    const int error = errno;
    if (error == EINTR) {
      continue;
    }
    ::close(fd);
    if (error == EWOULDBLOCK) {
      return std::unexpected(Error{Failure::already_exists, 0});
    }
    return std::unexpected(Error{Failure::os_error, error});
  }
  return NamedMutex(fd);
}

std::expected<NamedMutex, NamedMutex::Error>
NamedMutex::acquire(std::string_view name, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tried before the clock is read, so a timeout of 0 still makes one attempt. Errors of the
    // system end the wait at once.
    auto owned = create_owned(name);
    if (owned || owned.error().failure != Failure::already_exists ||
        std::chrono::steady_clock::now() >= deadline) {
      return owned;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool NamedMutex::exists(std::string_view name) {
  const int fd = open_lock_file(name, false);
  if (fd < 0) {
    return false; // never created in this session
  }
  int result = 0;
  do {
    result = ::flock(fd, LOCK_SH | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  const bool held = result != 0 && errno == EWOULDBLOCK;
  ::close(fd); // also drops the shared lock
  return held;
}

// The source is left with -1, so a single object closes the descriptor.
NamedMutex::NamedMutex(NamedMutex&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

NamedMutex::~NamedMutex() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

} // namespace platform
