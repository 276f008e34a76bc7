// The start-up gate: one lock per window slot that lets only one window
// process of the slot go through start-up at a time. A process holds it from
// before its window is built until its page is ready; whichever of its
// threads releases it first releases it, and a holder that dies frees it for
// the next waiter at once (the kernel drops the flock).
#pragma once

#include <chrono>
#include <filesystem>

namespace platform {

class StartupGate {
public:
  // Waits up to `timeout` for the gate's lock file and keeps it in the
  // process-wide slot. False on a time-out or failure, or when this process
  // already holds a gate.
  static bool take(const std::filesystem::path& lock_file, std::chrono::milliseconds timeout);
  // Releases the held gate: true when one was held. Any thread, any number
  // of times; one atomic exchange decides which of concurrent callers
  // releases.
  static bool release();
  // Whether this process holds the gate now.
  static bool held();
};

} // namespace platform
