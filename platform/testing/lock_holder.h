// Test helper: another process holding a lock on a file, as an office
// program holds the document it has open, until the holder goes out of
// scope.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace platform::testing {

enum class LockKind {
  flock, // flock(2) on the whole file
  lockf, // a POSIX record lock, lockf(3) (fcntl F_SETLK underneath)
};

class LockHolder {
public:
  LockHolder(const std::string& path, LockKind kind) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) {
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]); // else the read below never sees the parent let go
      const int fd = ::open(path.c_str(), O_RDWR);
      const bool locked = fd >= 0 && (kind == LockKind::flock ? ::flock(fd, LOCK_EX)
                                                              : ::lockf(fd, F_TLOCK, 0)) == 0;
      const char c = locked ? '1' : '0';
      (void)::write(ready[1], &c, 1);
      char x;
      (void)::read(release[0], &x, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_fd_ = release[1];
    char c = 0;
    locked_ = ::read(ready[0], &c, 1) == 1 && c == '1';
    ::close(ready[0]);
  }
  ~LockHolder() {
    if (pid_ > 0) {
      ::close(release_fd_);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool locked() const { return locked_; }

private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  bool locked_ = false;
};

} // namespace platform::testing
