// std::terminate and base::fatal routed into a log line.
#include "agent-core/panic.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "agent-core/log.h"
#include "base/fatal.h"

namespace agent_core {
namespace {

// Reports fatal errors and uncaught exceptions through one sink before control leaves.
// install_panic_hook_to stores the sink first and then registers on_terminate and on_fatal, so
// that they find it when they run. on_fatal logs and throws Panic; if nobody catches that,
// on_terminate recognises the type and does not log it again.
std::atomic<PanicSink> g_sink{nullptr};
std::terminate_handler g_previous = nullptr;

std::string demangle(const char* name) {
  int status = 0;
  // __cxa_demangle returns malloc memory, hence std::free; when it fails, the raw name is used.
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                             std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

void write_panic(std::string_view description) {
  if (PanicSink sink = g_sink.load()) {
    std::string line = "PANİK: ";
    line += description;
    sink(line);
  }
}

void on_fatal(std::string_view text) {
  write_panic(text);
  // base::fatal takes its reporter out before calling it; put it back so a
  // later fatal error on another thread is logged too.
  base::set_fatal_reporter(&on_fatal);
  throw Panic(std::string(text));
}

[[noreturn]] void on_terminate() {
  // Null when std::terminate was called with no exception in flight; describe_exception has a text
  // for that case.
  std::exception_ptr error = std::current_exception();
  bool logged = false;
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const Panic&) {
      logged = true; // on_fatal wrote it
    } catch (...) {
    }
  }
  if (!logged) {
    write_panic(describe_exception(error));
  }
  if (g_previous != nullptr) {
    g_previous();
  }
  std::abort();
}

} // namespace

std::string describe_exception(std::exception_ptr error) {
  if (!error) {
    return "std::terminate istisnasız çağrıldı";
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return demangle(typeid(e).name()) + ": " + e.what();
  } catch (...) {
    return "bilinmeyen istisna";
  }
}

void install_panic_hook_to(PanicSink sink) {
  g_sink.store(sink);
  std::terminate_handler previous = std::set_terminate(&on_terminate);
  // On a second install previous is on_terminate itself; storing it would make the handler call
  // itself without end.
  if (previous != &on_terminate) {
    g_previous = previous;
  }
  base::set_fatal_reporter(&on_fatal);
}

void install_panic_hook() {
  install_panic_hook_to([](std::string_view line) { log(line); });
}

} // namespace agent_core
