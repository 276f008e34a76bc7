// Child processes, started with posix_spawn and reaped by their own process
// id only: the program never waits for "any child" and never ignores
// SIGCHLD, because the webview has children of its own that its library
// reaps. A child given up (release, or the object dropped unreaped) is
// reaped by a detached thread waiting for that one pid, so no zombie stays.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An environment being prepared for a child: a copy of this process's
// environment, changed variable by variable.
class Environment {
public:
  // The current environment of the process.
  static Environment inherited();
  static Environment empty() { return Environment(); }

  void set(std::string_view name, std::string_view value);
  void unset(std::string_view name);
  // The value of `name`, or null.
  const std::string* find(std::string_view name) const;
  // "NAME=value" entries, in order.
  const std::vector<std::string>& entries() const { return entries_; }

private:
  std::vector<std::string> entries_;
};

struct SpawnRequest {
  std::filesystem::path program;
  std::vector<std::string> args; // after the program path
  std::filesystem::path working_folder;
  Environment environment = Environment::inherited();
  // Puts the child into a process group of its own.
  bool own_process_group = false;
};

class ChildProcess {
public:
  // Starts the program; the standard streams are inherited, the signal mask
  // is cleared and every signal has its default action in the child. The
  // error is the system's message.
  static std::expected<ChildProcess, std::string> spawn(const SpawnRequest& request);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Gives an unreaped child to a reaper thread.
  ~ChildProcess();

  pid_t pid() const { return pid_; }

  // Whether the child has ended, reaping it if so; never waits. A child that
  // cannot be asked (already reaped) counts as ended.
  bool has_exited();
  // The exit status (waitpid's) once reaped.
  int status() const { return status_; }
  // SIGKILL, then waits for the child to end.
  void kill_and_wait();
  // Waits for the child to end.
  void wait();
  // Lets the child run on its own; a detached thread reaps it when it ends.
  void release();

private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

} // namespace platform
