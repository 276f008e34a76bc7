// The asynchronous runtime of the command layer: a fixed pool of worker
// threads for the commands that run as runtime tasks (thumbnails, page
// previews, printing) and an elastic pool for blocking work (file checks on
// slow folders, the update check), which grows a thread whenever every
// thread it has is busy, up to its limit, so one stuck network folder does
// not hold the others back.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace norvak_app {

class ThreadPool {
public:
  // `min_threads` start at once; more are started on demand up to
  // `max_threads` (equal numbers make a fixed pool).
  ThreadPool(std::size_t min_threads, std::size_t max_threads);
  // Runs what is still queued, then joins every thread.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues a task. A task must not throw: an exception that escapes it is
  // caught and traced, and the thread goes on.
  void post(std::function<void()> task);

  std::size_t thread_count() const;

private:
  void run();

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::size_t max_threads_;
  bool stopping_ = false;
};

struct Runtime {
  // Workers: one per processor (at least 2); blocking pool: up to 64.
  Runtime();
  explicit Runtime(std::size_t workers, std::size_t blocking_max = 64);
  // Declared first so that it goes last: worker tasks still running at
  // shutdown may hand jobs to it.
  ThreadPool blocking;
  ThreadPool workers;
};

} // namespace norvak_app
