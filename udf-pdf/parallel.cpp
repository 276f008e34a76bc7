// Tasks are taken from one atomic counter, so a thread that drew cheap
// pages takes more of them.
#include "udf-pdf/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace udf_pdf {

uint32_t worker_count(uint32_t asked, std::size_t tasks) {
  uint32_t n = asked;
  if (n == kEveryCore) {
    n = std::max(1u, std::thread::hardware_concurrency());
  }
  return static_cast<uint32_t>(std::clamp<std::size_t>(tasks, 1, n));
}

void for_each_index(std::size_t count, uint32_t threads,
                    const std::function<void(std::size_t)>& task) {
  const uint32_t workers = worker_count(threads, count);
  if (workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      task(i);
    }
    return;
  }
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
      try {
        task(i);
      } catch (...) {
        const std::lock_guard lock(failure_lock);
        if (!failure) {
          failure = std::current_exception();
        }
        next.store(count, std::memory_order_relaxed);
      }
    }
  };
  std::vector<std::jthread> pool;
  pool.reserve(workers - 1);
  for (uint32_t t = 1; t < workers; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break; // no more threads to be had: those running do the rest
    }
  }
  work();
  pool.clear(); // joins
  if (failure) {
    std::rethrow_exception(failure);
  }
}

} // namespace udf_pdf
