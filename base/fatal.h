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

}  // namespace base
