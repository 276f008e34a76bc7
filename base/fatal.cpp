// Fatal error reporting for both targets.
#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace base {
namespace {
FatalReporter g_reporter = nullptr;
}

void set_fatal_reporter(FatalReporter reporter) { g_reporter = reporter; }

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
  // Take the reporter out first: a fault inside the reporter must not recurse.
  FatalReporter reporter = g_reporter;
  g_reporter = nullptr;
  if (reporter != nullptr) {
    reporter(format_fatal(message, where));
  }
#if defined(__wasm__)
  __builtin_trap();
#else
  std::fputs(format_fatal(message, where).c_str(), stderr);
  std::fputc('\n', stderr);
  std::abort();
#endif
}

}  // namespace base
