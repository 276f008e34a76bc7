// Helpers of the native peer tests: the shared ones of base/testing/peer.h
// under the names the snapshot tests use, and whether the tools they need
// are installed.
#pragma once

#include <string>
#include <utility>

#include "base/testing/peer.h"

namespace snapshot::testing {

using base::testing::read_file;
using base::testing::TempDir;
using base::testing::write_file;

// Runs a shell command; its standard output, and whether it exited 0.
inline bool run(const std::string& cmd, std::string* out = nullptr) {
  base::testing::CommandOutput r = base::testing::run_command(cmd);
  if (out != nullptr) {
    *out = std::move(r.output);
  }
  return r.status == 0;
}

inline bool have_peers() {
  return run("command -v convert >/dev/null && /usr/bin/python3 -c 'import PIL' 2>/dev/null");
}

} // namespace snapshot::testing
