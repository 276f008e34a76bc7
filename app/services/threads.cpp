// Guarded thread bodies, detached threads and the large-stack thread.
#include "app/services/threads.h"

#include <pthread.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "agent-core/panic.h"
#include "app/services/trace.h"

namespace norvak_app {

void run_guarded(std::string_view thread_name, const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (const agent_core::Panic&) {
    // base::fatal has traced it already.
  } catch (...) {
    // Building or writing the trace line can throw as well, for instance when memory runs out.
    // Leaving this noexcept function by exception would end the process, so that failure is
    // swallowed.
    try {
      trace("PANİK: " + std::string(thread_name) + ": " +
            agent_core::describe_exception(std::current_exception()));
    } catch (...) {
    }
  }
}

bool start_detached(std::string_view thread_name, std::function<void()> body) {
  try {
    // The name is copied into the closure because the caller's view may be gone by the time the
    // detached thread reads it. A std::thread that cannot start throws, which becomes the false
    // result.
    std::thread([name = std::string(thread_name), body = std::move(body)] {
      run_guarded(name, body);
    }).detach();
    return true;
  } catch (...) {
    return false;
  }
}

void start_detached_or_die(std::string_view thread_name, std::function<void()> body) {
  if (!start_detached(thread_name, std::move(body))) {
    trace("PANİK: failed to spawn thread (" + std::string(thread_name) + ")");
    std::abort();
  }
}

namespace {

// Lives in the frame of run_on_stack and is shared with the new thread by pointer. That holds
// because the join comes before the function returns, and `error` is read only after it.
struct StackCall {
  const std::function<void()>* body;
  std::exception_ptr error;
};

// An exception must not leave a pthread start function, so it is stored for run_on_stack to throw
// again in the calling thread. Unlike run_guarded, nothing is traced here.
void* stack_entry(void* arg) {
  auto* call = static_cast<StackCall*>(arg);
  try {
    (*call->body)();
  } catch (...) {
    call->error = std::current_exception();
  }
  return nullptr;
}

} // namespace

bool run_on_stack(std::size_t stack_bytes, const std::function<void()>& body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    return false;
  }
  StackCall call{&body, nullptr};
  pthread_t thread{};
  // A stack size the system refuses, such as one below its minimum, ends in false before any
  // thread exists, so the body has not run. The attributes are destroyed on either outcome.
  const bool started = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                       pthread_create(&thread, &attr, stack_entry, &call) == 0;
  pthread_attr_destroy(&attr);
  if (!started) {
    return false;
  }
  pthread_join(thread, nullptr);
  if (call.error) {
    std::rethrow_exception(call.error);
  }
  return true;
}

} // namespace norvak_app
