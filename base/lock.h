// The one lock type of shared code. Natively a real std::mutex, since the
// desktop program renders from several threads; the wasm engine is
// single-threaded and libc++ for WASI has no threads, so there it is empty.
#pragma once

#if !defined(__wasi__)
#include <mutex>
#endif

namespace base {

#if defined(__wasi__)
class Mutex {
public:
  void lock() {}
  void unlock() {}
};
#else
class Mutex {
public:
  void lock() { m_.lock(); }
  void unlock() { m_.unlock(); }

private:
  std::mutex m_;
};
#endif

// Holds a Mutex for one scope: one lookup, or one insertion with its eviction.
class LockGuard {
public:
  explicit LockGuard(Mutex& m) : m_(m) { m_.lock(); }
  ~LockGuard() { m_.unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

private:
  Mutex& m_;
};

} // namespace base
