// Runs a piece of a test in a forked child under limits of processor time,
// wall-clock time and (outside sanitizer builds, whose shadow memory needs
// the address space) address space, so that a hostile input's cost is the
// child's own, measured by the kernel, and cannot take the machine. The
// child's work returns one line of text, handed back over a pipe. Native
// only and header-only.
#pragma once

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define NR_LIMITED_CHILD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NR_LIMITED_CHILD_SANITIZED 1
#endif
#endif

namespace base::testing {

struct ChildLimits {
  rlim_t cpu_seconds = 60;
  // Only catches a child that hangs: on a busy machine a piece of work
  // can take several times its processor time.
  unsigned wall_seconds = 600;
  rlim_t address_space = rlim_t{4} << 30;
};

struct ChildRun {
  // The work returned and the child exited with 0.
  bool finished = false;
  // What the work returned, or why there is nothing: "exception: …",
  // "child stopped by signal N", "child failed".
  std::string line;
  // The child's figures and those of the children it waited for.
  double cpu_seconds = 0;
  uint64_t peak_bytes = 0;
};

inline double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The processor time this process has used so far.
inline double own_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
}

inline ChildRun run_limited(const ChildLimits& limits, const std::function<std::string()>& work) {
  ChildRun run;
  int fds[2];
  if (pipe(fds) != 0) {
    run.line = "child failed";
    return run;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
#if !defined(NR_LIMITED_CHILD_SANITIZED)
    const rlimit as{limits.address_space, limits.address_space};
    setrlimit(RLIMIT_AS, &as);
#endif
    const rlimit cpu{limits.cpu_seconds, limits.cpu_seconds};
    setrlimit(RLIMIT_CPU, &cpu);
    alarm(limits.wall_seconds);
    std::string line;
    int code = 0;
    try {
      line = work();
    } catch (const std::exception& e) {
      line = std::string("exception: ") + e.what();
      code = 1;
    }
    (void)!write(fds[1], line.data(), line.size());
    _exit(code);
  }
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) {
      run.line.append(buf, static_cast<std::size_t>(n));
    }
  }
  close(fds[0]);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  run.peak_bytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
  run.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !run.line.empty();
  if (WIFSIGNALED(status)) {
    run.line = "child stopped by signal " + std::to_string(WTERMSIG(status));
  } else if (!run.finished && run.line.empty()) {
    run.line = "child failed";
  }
  return run;
}

} // namespace base::testing
