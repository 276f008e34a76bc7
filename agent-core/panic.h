// The panic hook: an uncaught exception on any thread (std::terminate) and a
// fatal error of the engine code (base::fatal) are written to a log as
// "PANİK: " + their description before the process ends or the panic
// unwinds to a thread boundary.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace agent_core {

// The description of a panic, where it happened and its message.
using PanicSink = void (*)(std::string_view line);

// What base::fatal throws once the hook has logged it, so that thread and
// cycle boundaries catch it as they catch any other exception (and the
// terminate handler knows it is logged already).
class Panic : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Installs both handlers, keeping the terminate handler that was installed
// (the run time's report on stderr, then abort) and calling it after the
// line is written. The sink receives "PANİK: " + description.
void install_panic_hook_to(PanicSink sink);

// The agent's hook: the sink is log() (agent.log).
void install_panic_hook();

// "<type>: <what()>" for a std::exception, "bilinmeyen istisna" for any
// other thrown value, "std::terminate istisnasız çağrıldı" without one.
std::string describe_exception(std::exception_ptr error);

} // namespace agent_core
