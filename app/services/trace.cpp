// Trace lines on stderr and in norvak.log.
#include "app/services/trace.h"

#include <unistd.h>

#include <cstdlib>

#include "agent-core/log.h"
#include "agent-core/panic.h"
#include "platform/file_io.h"

namespace norvak_app {
namespace {

// Without a stderr (a windowed start) the line is lost silently.
void write_stderr(std::string_view text) {
  (void)platform::write_all(STDERR_FILENO, text);
}

} // namespace

std::string trace_stderr_line(std::string_view message) {
  std::string line = "[iz] ";
  line += message;
  line += '\n';
  return line;
}

std::string trace_file_text(std::string_view message) {
  std::string text = "pid=";
  // Tells apart the lines of the window processes that write to the same log.
  text += std::to_string(::getpid());
  text += ' ';
  text += message;
  return text;
}

void trace(std::string_view message) {
  // Masking runs on the finished line, prefix and line break included, just before it is written.
  write_stderr(agent_core::scrub_secrets(trace_stderr_line(message)));
  agent_core::append_named_log(kTraceLogName, trace_file_text(message));
}

void stderr_line(std::string_view line) {
  std::string text = agent_core::scrub_secrets(line);
  text += '\n';
  write_stderr(text);
}

void install_panic_hook() {
  // Goes through trace rather than stderr_line, so these lines also reach the log file with their
  // process id.
  agent_core::install_panic_hook_to([](std::string_view line) { trace(line); });
}

bool render_log_enabled() {
  // Presence alone counts, so NORVAK_RENDERLOG=0 turns the log on too. The environment is read
  // again on each call.
  return std::getenv("NORVAK_RENDERLOG") != nullptr;
}

} // namespace norvak_app
