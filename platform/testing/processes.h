// Test helpers across processes: waiting for a condition, and the process
// table as /proc tells it (parent, state, program), for the tests of child
// processes and window processes that look for their children and zombies.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/testing/temp_env.h"

namespace platform::testing {

// Polls `ready` every `step` until it holds (true) or `limit` has passed.
inline bool until(const std::function<bool()>& ready,
                  std::chrono::milliseconds limit = std::chrono::seconds(10),
                  std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(step);
  }
  return true;
}

struct ProcInfo {
  pid_t pid = 0;
  pid_t ppid = 0;
  char state = 0;       // the state letter of /proc/<pid>/stat ('Z' for a zombie)
  std::string exe_name; // the program's file name, empty when it cannot be read
};

inline std::vector<ProcInfo> processes() {
  std::vector<ProcInfo> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) {
      continue;
    }
    const std::string stat = read_text(e.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) {
      continue; // ended meanwhile
    }
    ProcInfo p;
    p.pid = std::atoi(name.c_str());
    p.state = stat[close + 2];
    p.ppid = std::atoi(stat.c_str() + close + 4);
    std::error_code link_ec;
    p.exe_name = std::filesystem::read_symlink(e.path() / "exe", link_ec).filename().string();
    out.push_back(p);
  }
  return out;
}

// The children of `parent` that are zombies now.
inline std::vector<pid_t> zombies_of(pid_t parent) {
  std::vector<pid_t> out;
  for (const ProcInfo& p : processes()) {
    if (p.ppid == parent && p.state == 'Z') {
      out.push_back(p.pid);
    }
  }
  return out;
}

} // namespace platform::testing
