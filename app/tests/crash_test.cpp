// Crash safety: a child process replacing a document (write_atomic) or its
// recovery copy (write_recovery) in a loop is killed with SIGKILL at a
// random moment, 200 times each. After every kill the target holds one
// complete version, never a mix, a truncated file or nothing, and never an
// older version than before the trial.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "app/services/atomic_write.h"
#include "app/services/recovery.h"
#include "app/tests/save_generation.h"
#include "platform/testing/temp_env.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::bytes_of;
using platform::testing::read_text;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;

constexpr int kTrials = 200;

// Version `gen` of the document, of a length that depends on it.
std::string version_bytes(uint32_t gen) {
  std::mt19937 random(gen);
  return app_testing::generation_bytes(gen, 1000 + random() % 120000);
}

std::optional<uint32_t> version_of(const std::string& bytes) {
  return app_testing::generation_of(bytes);
}

// Runs `trials` kills of a child that calls write(gen) for gen = from + 1,
// from + 2, ... and checks what `read` finds after each.
void kill_trials(const std::function<bool(uint32_t)>& write,
                 const std::function<std::optional<uint32_t>()>& read, uint32_t start) {
  std::mt19937 random(20240611);
  uint32_t on_disk = start;
  // Kill within about three writes' time, so kills land before, inside and
  // after writes whatever the disk's speed.
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(write(start)); // the same version again: nothing changes
  }
  const auto write_us = std::max<int64_t>(
      100,
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
              .count() /
          3);
  int killed_mid_run = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (uint32_t gen = on_disk + 1;; ++gen) {
        if (!write(gen)) {
          ::_exit(3);
        }
      }
    }
    ::usleep(static_cast<useconds_t>(random() % (3 * write_us)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "writer failed, trial " << trial;
    const std::optional<uint32_t> found = read();
    ASSERT_TRUE(found.has_value()) << "no complete version after trial " << trial;
    ASSERT_GE(*found, on_disk) << "an older version came back, trial " << trial;
    killed_mid_run += *found > on_disk ? 1 : 0;
    on_disk = *found;
  }
  // The kills did land between writes and within them, not only before the first.
  EXPECT_GT(killed_mid_run, kTrials / 4);
}

TEST(CrashSafety, WriteAtomicKilledAtRandomMoments) {
  TempDir tmp;
  const std::string target = (tmp / "dilekce.udf").string();
  ASSERT_TRUE(norvak_app::write_atomic(target, bytes_of(version_bytes(1))));
  kill_trials(
      [&](uint32_t gen) {
        return norvak_app::write_atomic(target, bytes_of(version_bytes(gen))).has_value();
      },
      [&] { return version_of(read_text(target)); }, 1);
  // Only temporaries of interrupted writes may lie beside it, and the next
  // write removes them.
  for (const std::string& name : platform::testing::folder_names(tmp.path())) {
    EXPECT_TRUE(name == "dilekce.udf" ||
                (name.starts_with(".dilekce.udf.") && name.ends_with(".norvak_tmp")))
        << name;
  }
  ASSERT_TRUE(norvak_app::write_atomic(target, bytes_of(version_bytes(1))));
  EXPECT_EQ(platform::testing::folder_names(tmp.path()), std::vector<std::string>{"dilekce.udf"});
}

TEST(CrashSafety, WriteRecoveryKilledAtRandomMoments) {
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", tmp.path().string());
  const std::string key = "draft:lk3x9a-4f2b1c";
  ASSERT_TRUE(norvak_app::write_recovery(key, bytes_of(version_bytes(1))));
  const norvak_app::RecoveryPaths pair = norvak_app::recovery_paths(key);
  kill_trials(
      [&](uint32_t gen) {
        return norvak_app::write_recovery(key, bytes_of(version_bytes(gen))).has_value();
      },
      [&]() -> std::optional<uint32_t> {
        // The sidecar is always a whole one naming the key.
        const auto sidecar = nlohmann::json::parse(read_text(pair.json), nullptr, false);
        if (sidecar.is_discarded() || sidecar.value("key", "") != key) {
          return std::nullopt;
        }
        auto copy = norvak_app::recovery_read(key);
        auto info = norvak_app::recovery_find(key);
        if (!copy || !info || info->key != key || info->size != copy->size()) {
          return std::nullopt;
        }
        return version_of(*copy);
      },
      1);
}

} // namespace
