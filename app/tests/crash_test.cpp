// Crash safety: a child process replacing a document (write_atomic) or its
// recovery copy (write_recovery) in a loop is killed with SIGKILL 200 times
// each, every kill at a state the writer reached (never after a time): at
// once, inside a write (its temporary file open, the writer stopped there),
// or after it reported a number of whole writes. After every kill the
// target holds one complete version, never a mix, a truncated file or
// nothing, never an older version than before the trial, and every write
// the writer reported done.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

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
// Whole writes the writer reports, enough for every trial's wait.
constexpr uint32_t kReported = 4;
// A bound for a broken writer, far above what the trials take on a busy
// machine; no kill waits for time.
constexpr auto kBudget = std::chrono::minutes(5);

// Version `gen` of the document, of a length that depends on it.
std::string version_bytes(uint32_t gen) {
  std::mt19937 random(gen);
  return app_testing::generation_bytes(gen, 1000 + random() % 120000);
}

std::optional<uint32_t> version_of(const std::string& bytes) {
  return app_testing::generation_of(bytes);
}

// Where the writes go: the folder and the files they replace there.
struct WriteFolder {
  fs::path folder;
  std::vector<std::string> finals;
};

// Whether the process holds a temporary file of `at` open: a file in the
// folder other than the ones it replaces (a nameless one shows as
// "…/#123 (deleted)"). It is open from its creation until after the rename.
bool holds_temp(pid_t pid, const WriteFolder& at) {
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fds, ec)) {
    std::error_code link_ec;
    const fs::path open = fs::read_symlink(entry.path(), link_ec);
    if (link_ec || open.parent_path() != at.folder) {
      continue;
    }
    const std::string name = open.filename().string();
    if (std::find(at.finals.begin(), at.finals.end(), name) == at.finals.end()) {
      return true;
    }
  }
  return false;
}

enum class KillAt { at_once, inside_write, after_writes };

// A failed check leaves no writer running behind the test.
struct Writer {
  pid_t pid = -1;
  int reports = -1;
  Writer() = default;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (reports >= 0) {
      ::close(reports);
    }
  }
};

// Runs `kTrials` kills of a child that calls write(gen) for gen = on disk
// + 1, + 2, ... and reports each of its first writes through a pipe, and
// checks what `read` finds after each.
void kill_trials(const std::function<bool(uint32_t)>& write,
                 const std::function<std::optional<uint32_t>()>& read, uint32_t start,
                 const WriteFolder& at) {
  std::mt19937 random(20240611);
  uint32_t on_disk = start;
  int newer_found = 0;
  const auto deadline = std::chrono::steady_clock::now() + kBudget;
  for (int trial = 0; trial < kTrials; ++trial) {
    const auto kill_at = static_cast<KillAt>(trial % 3);
    // Whole writes to wait for: inside the first, second or third write, or
    // after one to three.
    const uint32_t writes = kill_at == KillAt::inside_write   ? random() % 3
                            : kill_at == KillAt::after_writes ? 1 + random() % 3
                                                              : 0;
    int done[2];
    ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
    Writer writer;
    writer.reports = done[0];
    writer.pid = ::fork();
    ASSERT_GE(writer.pid, 0);
    if (writer.pid == 0) {
      ::close(done[0]);
      for (uint32_t gen = on_disk + 1, n = 0;; ++gen, ++n) {
        if (!write(gen)) {
          ::_exit(3);
        }
        const char one = 1;
        if (n < kReported && ::write(done[1], &one, 1) != 1) {
          ::_exit(4);
        }
      }
    }
    ::close(done[1]);
    const pid_t pid = writer.pid;
    for (uint32_t seen = 0; seen < writes; ++seen) {
      char one = 0;
      ASSERT_EQ(::read(done[0], &one, 1), 1) << "the writer ended, trial " << trial;
    }
    if (kill_at == KillAt::inside_write) {
      // Stopped with its temporary file open, it is inside a write.
      for (;;) {
        if (holds_temp(pid, at)) {
          ASSERT_EQ(::kill(pid, SIGSTOP), 0);
          int status = 0;
          ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
          ASSERT_TRUE(WIFSTOPPED(status)) << "the writer ended, trial " << trial;
          if (holds_temp(pid, at)) {
            break;
          }
          ASSERT_EQ(::kill(pid, SIGCONT), 0);
        }
        ASSERT_TRUE(app_testing::still_writing(pid, deadline)) << "trial " << trial;
      }
    }
    const ::testing::AssertionResult ended = app_testing::killed(pid);
    writer.pid = -1;
    ASSERT_TRUE(ended) << "trial " << trial;
    const std::optional<uint32_t> found = read();
    ASSERT_TRUE(found.has_value()) << "no complete version after trial " << trial;
    ASSERT_GE(*found, on_disk) << "an older version came back, trial " << trial;
    ASSERT_GE(*found, on_disk + writes) << "a write reported done is lost, trial " << trial;
    newer_found += *found > on_disk ? 1 : 0;
    on_disk = *found;
  }
  // The kills did land after whole writes, not only before the first.
  EXPECT_GT(newer_found, kTrials / 4);
}

TEST(CrashSafety, WriteAtomicKilledAtRandomMoments) {
  TempDir tmp;
  const std::string target = (tmp / "dilekce.udf").string();
  ASSERT_TRUE(norvak_app::write_atomic(target, bytes_of(version_bytes(1))));
  kill_trials(
      [&](uint32_t gen) {
        return norvak_app::write_atomic(target, bytes_of(version_bytes(gen))).has_value();
      },
      [&] { return version_of(read_text(target)); }, 1,
      {fs::canonical(tmp.path()), {"dilekce.udf"}});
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
      1,
      {fs::canonical(pair.udf.parent_path()),
       {pair.udf.filename().string(), pair.json.filename().string()}});
}

} // namespace
