// The start-up gate's process-wide slot: the locked descriptor, or -1.
#include "platform/startup_gate.h"

#include <unistd.h>

#include <atomic>

#include "platform/lock_file.h"

namespace platform {
namespace {

std::atomic<int> g_gate_fd{-1};

} // namespace

bool StartupGate::take(const std::filesystem::path& lock_file, std::chrono::milliseconds timeout) {
  auto lock = LockFile::lock_within(lock_file, timeout);
  if (!lock) {
    return false;
  }
  int expected = -1;
  // The descriptor leaves the lock object here, so the lock outlives this call and this function
  // must close or store it.
  const int fd = lock->release_descriptor();
  // Stores only over -1: with 7 in the slot, 7 stays and the new descriptor is closed.
  if (!g_gate_fd.compare_exchange_strong(expected, fd)) {
    ::close(fd);
    return false;
  }
  return true;
}

bool StartupGate::release() {
  // Later callers find -1, so no descriptor number is closed twice after the system has reused it.
  const int fd = g_gate_fd.exchange(-1);
  if (fd < 0) {
    return false;
  }
  ::close(fd); // drops the flock
  return true;
}

bool StartupGate::held() {
  return g_gate_fd.load() >= 0;
}

} // namespace platform
