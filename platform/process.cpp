// Programs started with posix_spawnp, and the process table under /proc.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

// Starts child programs and waits for or reaps them, and reads facts about processes from /proc.
// Both ways of starting a program build an argument vector and a SpawnSetup, then call
// posix_spawnp. They differ in what follows: one leaves the child to a background thread, the
// other reads its output through a pipe and collects its status itself, under a single deadline.
// Failures come back as error numbers, or as nothing for the /proc lookups.
extern char** environ;

namespace platform {
namespace {

// The C argument vector over `program` and `args`; the strings must outlive it.
std::vector<char*> argv_of(const std::string& program, std::span<const std::string> args) {
  // Two slots more than `args`: the program name in front and the closing null pointer, so 2
  // arguments make 4 entries. The const_cast only satisfies the signature; posix_spawnp does not
  // change the strings.
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

// Owns the two spawn objects for one start. Copying is deleted because both copies would destroy
// the same objects.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // The child starts with no blocked signals and every signal at its
  // default, whatever this process's threads have set, and keeps only the
  // descriptors 0 to 2 (no lock file, socket or pipe of ours leaks into a
  // browser that outlives us).
  void common(short extra_flags) {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // The mask and the default set take effect only through their flags. This call replaces all
    // flags, so a caller's extras must come in through `extra_flags`.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extra_flags);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  }
};

// An ended child keeps its process table entry until someone waits for it, so a thread blocks in
// waitpid for this one pid.
void reap_later(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread: the child stays a zombie until this process ends.
  }
}

int exit_code_of(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) {
    return std::nullopt;
  }
  return p;
}

std::expected<pid_t, int>
spawn_detached(std::string_view program, std::span<const std::string> args,
               const std::optional<std::filesystem::path>& working_folder) {
  const std::string prog(program);
  std::vector<char*> argv = argv_of(prog, args);
  SpawnSetup setup;
  // A session of its own: the program is not ended with our process group.
  setup.common(POSIX_SPAWN_SETSID);
  if (working_folder) {
    // The change of folder happens before the program is executed, so a relative `program`
    // containing "/" is resolved from `working_folder`.
    posix_spawn_file_actions_addchdir_np(&setup.actions, working_folder->c_str());
  }
  pid_t pid = 0;
  const int error =
      ::posix_spawnp(&pid, prog.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  if (error != 0) {
    return std::unexpected(error);
  }
  reap_later(pid);
  return pid;
}

std::expected<RunResult, int> run_and_read(std::string_view program,
                                           std::span<const std::string> args,
                                           std::chrono::milliseconds timeout,
                                           std::size_t max_output) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int pipe_fds[2];
  // Close-on-exec keeps the write end out of programs other threads start meanwhile; a stray copy
  // would delay the end of output.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    return std::unexpected(errno);
  }
  const std::string prog(program);
  std::vector<char*> argv = argv_of(prog, args);
  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  // File actions run in the order added: the pipe must become descriptor 1 before common() closes
  // everything from 3 up.
  posix_spawn_file_actions_adddup2(&setup.actions, pipe_fds[1], 1);
  setup.common(0);
  pid_t pid = 0;
  const int error =
      ::posix_spawnp(&pid, prog.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  ::close(pipe_fds[1]);
  if (error != 0) {
    ::close(pipe_fds[0]);
    return std::unexpected(error);
  }

  // Reading and waiting share one deadline: with a timeout of 5000 ms and output ending after
  // 3000, 2000 remain for the exit.
  auto remaining_ms = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  };
  RunResult result;
  bool timed_out = false;
  char buffer[4096];
  for (;;) {
    pollfd p{.fd = pipe_fds[0], .events = POLLIN, .revents = 0};
    const int ready = ::poll(&p, 1, remaining_ms());
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      timed_out = true;
      break;
    }
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break; // end of output
    }
    // With a limit of 65536 and 65000 bytes held, a read of 4096 adds 536. Later reads add nothing
    // but still drain the pipe, so the child does not block on a full one.
    const std::size_t room = max_output - std::min(max_output, result.output.size());
    result.output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
  }
  ::close(pipe_fds[0]);

  int status = 0;
  // End of output does not mean the child has ended, since it may close its output early; hence
  // the polling until the deadline.
  while (!timed_out) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result.exit_status = exit_code_of(status);
      return result;
    }
    if (done < 0 && errno != EINTR) {
      return std::unexpected(errno);
    }
    if (remaining_ms() == 0) {
      timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(pid, SIGKILL);
  // Collects the killed child so that no zombie remains. Output read so far is dropped.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return std::unexpected(ETIMEDOUT);
}

std::optional<std::filesystem::path> process_executable(pid_t pid) {
  std::error_code ec;
  std::filesystem::path p =
      std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (ec || p.empty()) {
    return std::nullopt;
  }
  return p;
}

std::vector<pid_t> process_ids() {
  std::vector<pid_t> ids;
  std::error_code ec;
  // A failed step ends the loop without throwing, and the ids gathered so far are returned.
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    pid_t pid = 0;
    const auto parsed = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The whole name must be a number: "1234" passes, "self" does not.
    if (parsed.ec == std::errc() && parsed.ptr == name.data() + name.size() && pid > 0) {
      ids.push_back(pid);
    }
  }
  return ids;
}

} // namespace platform
