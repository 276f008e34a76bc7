// Thread pools over std::thread: one queue, threads woken one at a time.
#include "app/ipc/runtime.h"

#include <algorithm>
#include <exception>

#include "agent-core/panic.h"
#include "app/services/trace.h"

namespace norvak_app {

ThreadPool::ThreadPool(std::size_t min_threads, std::size_t max_threads)
    : max_threads_(std::max<std::size_t>(1, std::max(min_threads, max_threads))) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < min_threads; ++i) {
    threads_.emplace_back([this] { run(); });
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  // Threads started while joining are joined too: none can be, since post
  // starts no thread once stopping.
  for (std::thread& t : threads_) {
    t.join();
  }
}

void ThreadPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (idle_ < tasks_.size() && threads_.size() < max_threads_ && !stopping_) {
      threads_.emplace_back([this] { run(); });
    }
  }
  ready_.notify_one();
}

std::size_t ThreadPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void ThreadPool::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      --idle_;
      if (tasks_.empty()) {
        return; // stopping, and nothing left to run
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    try {
      task();
    } catch (...) {
      trace("PANİK: " + agent_core::describe_exception(std::current_exception()));
    }
  }
}

Runtime::Runtime() : Runtime(std::max(2u, std::thread::hardware_concurrency())) {}

Runtime::Runtime(std::size_t worker_count, std::size_t blocking_max)
    : blocking(0, blocking_max), workers(worker_count, worker_count) {}

} // namespace norvak_app
