// Threads of the desktop program: every body runs under a guard that traces
// what escapes it ("PANİK: <thread>: <description>") instead of letting the
// exception end the whole process, as an uncaught exception does in C++.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace norvak_app {

// Runs `body`, tracing whatever it throws. The guard of every thread body.
void run_guarded(std::string_view thread_name, const std::function<void()>& body) noexcept;

// Starts a detached thread running `body` under the guard; false when the
// thread cannot be created.
bool start_detached(std::string_view thread_name, std::function<void()> body);

// start_detached, where a thread that cannot be created is fatal: traced as
// "PANİK: failed to spawn thread (<name>)", then the process aborts.
void start_detached_or_die(std::string_view thread_name, std::function<void()> body);

// Runs `body` on a thread with a stack of `stack_bytes` and waits for it.
// False when the thread cannot be created; what the body throws is thrown
// again here.
bool run_on_stack(std::size_t stack_bytes, const std::function<void()>& body);

} // namespace norvak_app
