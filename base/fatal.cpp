// Fatal error reporting for both targets.
#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace base {
namespace {
FatalReporter g_reporter = nullptr;
// Set while the reporter runs: a fault inside it (or a call the host makes
// from inside it) stops without a second report instead of recursing.
bool g_reporting = false;

// Hands the text to the reporter once, unless a report is already running.
void report(std::string_view text) {
  if (g_reporter == nullptr || g_reporting) {
    return;
  }
  struct Reporting {
    Reporting() { g_reporting = true; }
    ~Reporting() { g_reporting = false; } // also when the native reporter throws
  } reporting;
  g_reporter(text);
}

[[noreturn]] void stop(std::string_view text) {
#if defined(__wasm__)
  (void)text;
  __builtin_trap();
#else
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::abort();
#endif
}
} // namespace

void set_fatal_reporter(FatalReporter reporter) { g_reporter = reporter; }

bool in_fatal_report() {
  return g_reporting;
}

std::string format_fatal(std::string_view message, const std::source_location& where) {
  std::string text(message);
  text += " (";
  text += where.file_name();
  text += ':';
  text += std::to_string(where.line());
  text += ", ";
  text += where.function_name();
  text += ')';
  return text;
}

void fatal(std::string_view message, std::source_location where) {
  // Every fatal error is reported, not only the first: the engine module
  // answers calls after a trap, and the host must learn why each one stopped.
  const std::string text = format_fatal(message, where);
  report(text);
  stop(text);
}

void fatal_without_allocating(std::string_view message) {
  report(message);
  stop(message);
}

}  // namespace base
