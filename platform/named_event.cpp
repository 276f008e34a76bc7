// Named events as files with a creator's flock, watched with inotify.
#include "platform/named_event.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/lock_file.h"

namespace platform {
namespace {

// Longest sleep of a waiter between two looks at the file, should an
// inotify event be missed (the file replaced while the watch was set up).
constexpr auto kRecheck = std::chrono::milliseconds(100);

int open_existing(const std::filesystem::path& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A creator holds the exclusive lock; a shared one is refused then.
bool creator_alive(int fd) {
  int rc = 0;
  do {
    rc = ::flock(fd, LOCK_SH | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    ::flock(fd, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

bool signalled(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_size > 0;
}

void write_signal(int fd) {
  static constexpr char kSet = '1';
  ssize_t n = 0;
  do {
    n = ::pwrite(fd, &kSet, 1, 0);
  } while (n < 0 && errno == EINTR);
}

// The event's descriptor when a live event has the name, else -1.
int open_live(std::string_view name) {
  const int fd = open_existing(NamedEvent::path_of(name));
  if (fd < 0) {
    return -1;
  }
  if (!creator_alive(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::atomic<unsigned> g_serial{0};

} // namespace

std::filesystem::path NamedEvent::path_of(std::string_view name) {
  return kernel_object_path(name, ".event");
}

std::expected<NamedEvent, int> NamedEvent::create(std::string_view name) {
  const std::filesystem::path path = path_of(name);
  if (const int fd = open_live(name); fd >= 0) {
    ::close(fd);
    return std::unexpected(EEXIST);
  }
  // Made under a private name and locked before it takes the event's name,
  // so nobody ever opens the event unlocked.
  std::filesystem::path temp = path;
  temp += "." + std::to_string(::getpid()) + "-" + std::to_string(g_serial.fetch_add(1)) + ".new";
  // Made new, never through a link; a name already taken can only be left
  // by a dead process that had our process id, so it goes.
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    do {
      fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EEXIST && attempt == 0) {
      ::unlink(temp.c_str());
    }
  }
  if (fd < 0) {
    return std::unexpected(errno);
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    ::close(fd);
    return std::unexpected(error);
  }
  return NamedEvent(fd, path);
}

NamedEvent::NamedEvent(NamedEvent&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

NamedEvent::~NamedEvent() {
  close();
}

void NamedEvent::close() {
  if (fd_ >= 0) {
    // Only our own file goes: a newer event of the name is left alone.
    struct stat mine {};
    struct stat named {};
    if (::fstat(fd_, &mine) == 0 && ::stat(path_.c_str(), &named) == 0 &&
        mine.st_ino == named.st_ino && mine.st_dev == named.st_dev) {
      ::unlink(path_.c_str());
    }
    ::close(fd_);
    fd_ = -1;
  }
}

bool NamedEvent::is_signalled() const {
  return fd_ >= 0 && signalled(fd_);
}

void NamedEvent::set() {
  if (fd_ >= 0) {
    write_signal(fd_);
  }
}

bool NamedEvent::signal(std::string_view name) {
  const int fd = open_live(name);
  if (fd < 0) {
    return false;
  }
  write_signal(fd);
  ::close(fd);
  return true;
}

NamedEvent::Wait NamedEvent::wait(std::string_view name, std::chrono::milliseconds timeout) {
  const int fd = open_live(name);
  if (fd < 0) {
    return Wait::not_found;
  }
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch >= 0) {
    ::inotify_add_watch(watch, path_of(name).c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB);
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Wait result = Wait::timed_out;
  while (true) {
    if (signalled(fd)) {
      result = Wait::signalled;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      break;
    }
    const auto step = std::min<std::chrono::steady_clock::duration>(deadline - now, kRecheck);
    const int ms = static_cast<int>(
        std::max<int64_t>(1, std::chrono::ceil<std::chrono::milliseconds>(step).count()));
    if (watch >= 0) {
      pollfd p{watch, POLLIN, 0};
      if (::poll(&p, 1, ms) > 0) {
        char buffer[4096];
        while (::read(watch, buffer, sizeof buffer) > 0) {
        }
      }
    } else {
      ::poll(nullptr, 0, ms);
    }
  }
  if (watch >= 0) {
    ::close(watch);
  }
  ::close(fd);
  return result;
}

} // namespace platform
