// The raise signal: a handler that only writes to a pipe.
#include "platform/window_raise.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

std::atomic<int> g_write_end{-1};

void on_raise_signal(int) {
  // A signal can land between a failing call and its errno check, so the write must not leave its
  // own errno behind.
  const int saved = errno;
  const int fd = g_write_end.load();
  if (fd >= 0) {
    static constexpr char kByte = 'r';
    (void)::write(fd, &kByte, 1);
  }
  errno = saved;
}

} // namespace

int raise_signal() {
  return SIGRTMIN + 7;
}

bool ask_to_raise(pid_t pid) {
  // Zero and negative pids make kill signal whole process groups, so they are refused first.
  return pid > 0 && ::kill(pid, raise_signal()) == 0;
}

int install_raise_receiver() {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    return -1;
  }
  // Stored before sigaction, so that the first signal already finds the pipe.
  g_write_end.store(ends[1]);
  struct sigaction action {};
  action.sa_handler = on_raise_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(raise_signal(), &action, nullptr) != 0) {
    g_write_end.store(-1);
    ::close(ends[0]);
    ::close(ends[1]);
    return -1;
  }
  return ends[0];
}

int drain_raise_requests(int fd) {
  int count = 0;
  char buffer[64];
  ssize_t n = 0;
  // The pipe is non-blocking, so once empty it ends the loop with EAGAIN; 70 bytes come as 64,
  // then 6.
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    count += static_cast<int>(n);
  }
  return count;
}

} // namespace platform
