// The messages of a log file written by agent_core::append_log, each
// without its "[YYYY-MM-DD HH:MM:SS] " stamp, for tests to compare with the
// lines they expect.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/temp_env.h"

namespace agent_core::testing {

inline std::vector<std::string> log_messages(const std::filesystem::path& file) {
  constexpr std::size_t kStampSize = 22;
  std::vector<std::string> out;
  std::istringstream in(platform::testing::read_text(file));
  for (std::string line; std::getline(in, line);) {
    out.push_back(line.size() >= kStampSize ? line.substr(kStampSize) : line);
  }
  return out;
}

} // namespace agent_core::testing
