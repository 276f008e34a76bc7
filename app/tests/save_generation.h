// Test documents for the crash tests: generation `gen` of a document is a
// header naming it and its length, a body whose bytes depend on it, and a
// trailer, so that any mix of two generations or any cut is detected; and
// the handling of the writer process those tests kill.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

namespace app_testing {

inline std::string generation_bytes(uint32_t gen, std::size_t length) {
  char edge[48];
  std::snprintf(edge, sizeof edge, "GEN=%010u LEN=%010zu\n", gen, length);
  std::string out = edge;
  out.reserve(out.size() + length + 16);
  uint64_t x = 0x9E3779B97F4A7C15ull ^ gen;
  for (std::size_t i = 0; i < length; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    out += static_cast<char>('a' + (x >> 59) % 26);
  }
  std::snprintf(edge, sizeof edge, "END=%010u\n", gen);
  out += edge;
  return out;
}

// The generation the bytes are, when they are exactly one.
inline std::optional<uint32_t> generation_of(const std::string& bytes) {
  unsigned gen = 0;
  std::size_t length = 0;
  if (std::sscanf(bytes.c_str(), "GEN=%10u LEN=%10zu", &gen, &length) != 2 ||
      bytes != generation_bytes(gen, length)) {
    return std::nullopt;
  }
  return gen;
}

// Between two looks at a writer: it must still be writing, and the test
// within its budget.
inline ::testing::AssertionResult still_writing(pid_t pid,
                                                std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == pid) {
    return ::testing::AssertionFailure() << "the writer ended";
  }
  if (std::chrono::steady_clock::now() >= deadline) {
    return ::testing::AssertionFailure() << "out of time";
  }
  std::this_thread::sleep_for(std::chrono::microseconds(100)); // between looks only
  return ::testing::AssertionSuccess();
}

// Kills the writer outright and reaps it: the kill, not a failure of its
// own, must be what ended it.
inline ::testing::AssertionResult killed(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) {
    return ::testing::AssertionFailure() << "the writer could not be reaped";
  }
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
    return ::testing::AssertionFailure() << "the writer failed";
  }
  return ::testing::AssertionSuccess();
}

} // namespace app_testing
