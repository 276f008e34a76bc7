// posix_spawn with an edited environment; waitpid on the child's own pid.
#include "platform/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

// Starts programs with posix_spawn and collects their exit status with waitpid. An Environment is
// copied from this process, edited, and passed in the request; spawn turns it into pointer arrays
// and returns a ChildProcess owning the pid. A pid_ of -1 means no child, and reaped_ means the
// status is already collected; either one stops further waiting and signalling. Dropping an object
// whose child still runs does not kill the child.
extern char** environ;

namespace platform {
namespace {

// The '=' check keeps a longer name from matching: HOME finds "HOME=/x" but not "HOMEDIR=/x".
bool entry_named(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

struct SpawnAttr {
  posix_spawnattr_t attr;
  SpawnAttr() { posix_spawnattr_init(&attr); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

pid_t waitpid_retrying(pid_t pid, int* status, int options) {
  pid_t r = 0;
  do {
    r = ::waitpid(pid, status, options);
  } while (r < 0 && errno == EINTR);
  return r;
}

} // namespace

Environment Environment::inherited() {
  Environment env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    env.entries_.emplace_back(*e);
  }
  return env;
}

// Replaces the first match in place, the same one find returns; unset erases every match.
void Environment::set(std::string_view name, std::string_view value) {
  std::string entry(name);
  entry += '=';
  entry += value;
  for (std::string& e : entries_) {
    if (entry_named(e, name)) {
      e = std::move(entry);
      return;
    }
  }
  entries_.push_back(std::move(entry));
}

void Environment::unset(std::string_view name) {
  std::erase_if(entries_, [&](const std::string& e) { return entry_named(e, name); });
}

const std::string* Environment::find(std::string_view name) const {
  for (const std::string& e : entries_) {
    if (entry_named(e, name)) {
      return &e;
    }
  }
  return nullptr;
}

std::expected<ChildProcess, std::string> ChildProcess::spawn(const SpawnRequest& request) {
  std::vector<std::string> args_store;
  args_store.push_back(request.program.string());
  args_store.insert(args_store.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  // Pointers are taken only once the store is complete, since growing it could move the strings.
  // Both stores must outlive the posix_spawn call.
  for (std::string& a : args_store) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> env_store = request.environment.entries();
  std::vector<char*> envp;
  for (std::string& e : env_store) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);

  SpawnAttr attr;
  // Blocked and ignored signals survive an exec, so the child gets an empty mask and default
  // actions instead of this process's own.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  posix_spawnattr_setsigmask(&attr.attr, &none);
  posix_spawnattr_setsigdefault(&attr.attr, &all);
  if (request.own_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 makes the child leader of a new group numbered by its own pid.
    posix_spawnattr_setpgroup(&attr.attr, 0);
  }
  posix_spawnattr_setflags(&attr.attr, flags);
  SpawnActions actions;
  if (!request.working_folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions.actions, request.working_folder.c_str());
  }
  pid_t pid = -1;
  // The program path is used without a PATH search. Failure comes back as the return value, not in
  // errno.
  const int rc = ::posix_spawn(&pid, args_store[0].c_str(), &actions.actions, &attr.attr,
                               argv.data(), envp.data());
  if (rc != 0) {
    return std::unexpected(std::string(std::strerror(rc)));
  }
  return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), reaped_(other.reaped_), status_(other.status_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held so far must be handed off before its pid is overwritten, or nothing would
    // reap it.
    release();
    pid_ = std::exchange(other.pid_, -1);
    reaped_ = other.reaped_;
    status_ = other.status_;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  release();
}

bool ChildProcess::has_exited() {
  if (pid_ < 0 || reaped_) {
    return true;
  }
  int status = 0;
  const pid_t r = waitpid_retrying(pid_, &status, WNOHANG);
  if (r == 0) {
    return false;
  }
  reaped_ = true;
  // A failed waitpid also counts as exited, with status 0.
  status_ = r == pid_ ? status : 0;
  return true;
}

void ChildProcess::wait() {
  if (pid_ < 0 || reaped_) {
    return;
  }
  int status = 0;
  const pid_t r = waitpid_retrying(pid_, &status, 0);
  reaped_ = true;
  status_ = r == pid_ ? status : 0;
}

// An unreaped child keeps its pid even after exiting, so the signal cannot reach an unrelated
// process that reused the number.
void ChildProcess::kill_and_wait() {
  if (pid_ < 0 || reaped_) {
    return;
  }
  ::kill(pid_, SIGKILL);
  wait();
}

void ChildProcess::release() {
  if (pid_ < 0) {
    return;
  }
  const pid_t pid = std::exchange(pid_, -1);
  if (reaped_) {
    return;
  }
  // A thread that cannot be started leaves the child to be reaped by init
  // once this process ends; nothing better is possible then.
  try {
    // The thread captures the pid by value because this object may be gone before the child exits.
    std::thread([pid] {
      int status = 0;
      waitpid_retrying(pid, &status, 0);
    }).detach();
  } catch (...) {
  }
}

} // namespace platform
