// Fatal errors: broken invariants that cannot become error values. The text
// goes to the installed reporter first (the engine hands it to its host, the
// desktop program logs it); then the process or the wasm module stops.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace base {

// Receives the formatted text. It may not return (the native host throws to
// its thread boundary); when it does, the caller stops.
using FatalReporter = void (*)(std::string_view text);

void set_fatal_reporter(FatalReporter reporter);

// "<message> (<file>:<line>, <function>)"
std::string format_fatal(std::string_view message, const std::source_location& where);

[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

// fatal for a fault where nothing more can be allocated (memory exhausted):
// the message is reported as it is, without the source location.
[[noreturn]] void fatal_without_allocating(std::string_view message);

// Whether a fatal error is being reported right now (the reporter is
// running). Only a call the host makes from inside its log can see true.
bool in_fatal_report();

}  // namespace base
