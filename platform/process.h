// Processes: the running program's own path, programs started without a
// shell (each argument reaches the program as it is, never parsed by a
// command interpreter), and the process snapshot over /proc. Windows'
// CreateProcess, Toolhelp snapshots and QueryFullProcessImageName stand
// behind these.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The running executable (/proc/self/exe); nothing when it cannot be read.
std::optional<std::filesystem::path> executable_path();

// Starts `program` (looked up on PATH when it holds no "/") with `args`
// after the program name, the environment of this process, no descriptor
// beyond standard input, output and error, in a session of its own and, when
// given, in `working_folder`; and does not wait: a detached thread reaps the
// child when it ends. The child's id, or errno.
std::expected<pid_t, int>
spawn_detached(std::string_view program, std::span<const std::string> args,
               const std::optional<std::filesystem::path>& working_folder = std::nullopt);

struct RunResult {
  int exit_status = -1; // the exit code, or -1 when a signal ended it
  std::string output;   // standard output, at most max_output bytes
};

// Runs `program` as spawn_detached does, with standard input from
// /dev/null, and waits for it: its exit status and standard output
// (anything beyond `max_output` bytes is read and dropped). A program still
// running after `timeout` is killed, giving ETIMEDOUT; a program that cannot
// be started gives its errno.
std::expected<RunResult, int> run_and_read(std::string_view program,
                                           std::span<const std::string> args,
                                           std::chrono::milliseconds timeout,
                                           std::size_t max_output = 65536);

// The executable of process `pid` (/proc/<pid>/exe); nothing when it
// cannot be read (ended, or another user's process).
std::optional<std::filesystem::path> process_executable(pid_t pid);

// The ids of all running processes, in /proc order.
std::vector<pid_t> process_ids();

} // namespace platform
