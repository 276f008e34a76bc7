// The desktop program's diagnostics: trace lines, which go to stderr as
// "[iz] " + message and, with the process id, to norvak.log in the data
// folder (shared by every window process); plain stderr lines, which never
// reach the file; and the panic hook that traces "PANİK: " lines.
#pragma once

#include <string>
#include <string_view>

namespace norvak_app {

inline constexpr std::string_view kTraceLogName = "norvak.log";

// "[iz] " + message + "\n": the stderr form of a trace line.
std::string trace_stderr_line(std::string_view message);

// "pid=" + process id + " " + message: the text a trace adds to norvak.log
// (agent_core::append_log puts the time stamp before it).
std::string trace_file_text(std::string_view message);

// Writes the stderr line in one write, then appends the file line. Never
// fails; takes no lock, so any thread (a panicking one too) may call it.
// Registered secrets are masked in both copies (agent_core::add_log_secret).
void trace(std::string_view message);

// A plain stderr line: `line` + "\n" in one write, not in the file.
void stderr_line(std::string_view line);

// The panic hook of the desktop program: every uncaught exception and fatal
// error is traced as "PANİK: " + description (agent_core::install_panic_hook_to).
void install_panic_hook();

// True when the environment variable NORVAK_RENDERLOG is present (any
// value): relayout and page renders then write timing lines to stderr.
bool render_log_enabled();

} // namespace norvak_app
