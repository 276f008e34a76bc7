// Saves killed with SIGKILL leave no hidden copies behind. The real writer
// (save_loop_helper: write_atomic of a 4 MiB document, then write_recovery
// of its recovery copy; or the named temporary file of file systems without
// nameless ones) is killed 200 times, each time at a state reached inside
// its saves: its temporary file grown to a share of the document, or a save
// just done. After each kill the document and its copy are whole, and at
// most one leftover per target lies beside them, which the next save
// removes; after a last save the folders hold the files and nothing else.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/services/recovery.h"
#include "app/tests/save_generation.h"
#include "platform/testing/temp_env.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::testing::folder_names;
using platform::testing::read_text;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;

constexpr std::size_t kSize = std::size_t{4} << 20;
constexpr int kKills = 200;
// A bound for a broken writer, far above what 200 kills take on a busy
// machine; no kill waits for time.
constexpr auto kBudget = std::chrono::minutes(6);

pid_t spawn_writer(const std::string& target, uint32_t first, const char* kind, bool once) {
  const std::string size = std::to_string(kSize);
  const std::string gen = std::to_string(first);
  std::vector<const char*> argv = {NR_SAVE_LOOP_HELPER, target.c_str(), size.c_str(), gen.c_str(),
                                   kind};
  if (once) {
    argv.push_back("once");
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, NR_SAVE_LOOP_HELPER, nullptr, nullptr,
                    const_cast<char* const*>(argv.data()), environ) != 0) {
    return -1;
  }
  return pid;
}

// The size of the largest file the writer has open in `folder`, other than
// `except`: its temporary file, named or nameless ("…/#123 (deleted)").
std::optional<off_t> open_temp_size(pid_t pid, const fs::path& folder, const fs::path& except) {
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  const std::string inside = folder.string() + "/";
  std::optional<off_t> largest;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fds, ec)) {
    std::error_code link_ec;
    const fs::path open = fs::read_symlink(entry.path(), link_ec);
    if (link_ec || !open.string().starts_with(inside) || open == except) {
      continue;
    }
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      largest = std::max(largest.value_or(0), st.st_size);
    }
  }
  return largest;
}

// The generation named at the head of the file, without reading it whole.
std::optional<uint32_t> head_generation(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[16] = {};
  in.read(head, 14);
  unsigned gen = 0;
  if (std::sscanf(head, "GEN=%10u", &gen) != 1) {
    return std::nullopt;
  }
  return gen;
}

// Names in `folder` other than `kept`; each must be a temporary file of one
// of the targets.
std::vector<std::string> leftovers(const fs::path& folder, const std::vector<std::string>& kept) {
  std::vector<std::string> out;
  for (const std::string& name : folder_names(folder)) {
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) {
      out.push_back(name);
    }
  }
  return out;
}

bool is_temp_of(std::string_view name, const std::vector<std::string>& targets) {
  for (const std::string& t : targets) {
    if (name.size() == t.size() + 19 && name.starts_with("." + t + ".") &&
        name.ends_with(".norvak_tmp")) {
      return true;
    }
  }
  return false;
}

enum class KillAt { document_temp, copy_temp, saved };

class KilledSaves : public ::testing::TestWithParam<const char*> {};

TEST_P(KilledSaves, LeaveNoHiddenCopies) {
  const std::string kind = GetParam();
  const bool with_copy = kind == "atomic";
  TempDir tmp;
  // As the writer's open files show in /proc: no link in the way.
  const fs::path base = fs::canonical(tmp.path());
  ScopedEnv data("XDG_DATA_HOME", (base / "data").string());
  const fs::path docs = base / "belgeler";
  fs::create_directories(docs);
  const fs::path target = docs / "dilekce.udf";
  const std::string key = target.string();
  const norvak_app::RecoveryPaths pair = norvak_app::recovery_paths(key);
  const fs::path copies = pair.udf.parent_path();
  const std::vector<std::string> copy_names = {pair.json.filename().string(),
                                               pair.udf.filename().string()};

  auto save_once = [&](uint32_t gen) {
    const pid_t pid = spawn_writer(target.string(), gen, kind.c_str(), true);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  };
  ASSERT_TRUE(save_once(1));
  uint32_t on_disk = 1;
  uint32_t copy_on_disk = 1;
  int leftovers_seen = 0;
  const auto deadline = std::chrono::steady_clock::now() + kBudget;

  for (int trial = 0; trial < kKills; ++trial) {
    const KillAt at =
        !with_copy && trial % 3 == 1 ? KillAt::document_temp : static_cast<KillAt>(trial % 3);
    // 5 % to 95 % of the document, spread over the trials.
    const off_t share = static_cast<off_t>(kSize / 100 * (5 + (trial * 37) % 91));
    const pid_t pid = spawn_writer(target.string(), on_disk + 1, kind.c_str(), false);
    ASSERT_GT(pid, 0);
    for (;;) {
      bool reached = false;
      switch (at) {
      case KillAt::document_temp:
        reached = open_temp_size(pid, docs, target).value_or(0) >= share;
        break;
      case KillAt::copy_temp:
        reached = open_temp_size(pid, copies, pair.udf).value_or(0) >= share;
        break;
      case KillAt::saved:
        reached = head_generation(target).value_or(0) > on_disk;
        break;
      }
      if (reached) {
        break;
      }
      ASSERT_TRUE(app_testing::still_writing(pid, deadline)) << "trial " << trial;
    }
    ASSERT_TRUE(app_testing::killed(pid)) << "trial " << trial;

    const auto found = app_testing::generation_of(read_text(target));
    ASSERT_TRUE(found) << "no whole document after trial " << trial;
    ASSERT_GE(*found, on_disk) << "trial " << trial;
    on_disk = *found;
    const auto beside = leftovers(docs, {"dilekce.udf"});
    ASSERT_LE(beside.size(), 1u) << "trial " << trial << ": " << beside.front();
    for (const std::string& name : beside) {
      ASSERT_TRUE(is_temp_of(name, {"dilekce.udf"})) << name;
    }
    leftovers_seen += static_cast<int>(beside.size());
    if (with_copy) {
      const auto sidecar = nlohmann::json::parse(read_text(pair.json), nullptr, false);
      ASSERT_FALSE(sidecar.is_discarded()) << "trial " << trial;
      EXPECT_EQ(sidecar.value("key", ""), key);
      const auto copy = app_testing::generation_of(read_text(pair.udf));
      ASSERT_TRUE(copy) << "no whole recovery copy after trial " << trial;
      ASSERT_GE(*copy, copy_on_disk) << "trial " << trial;
      copy_on_disk = *copy;
      const auto stray = leftovers(copies, copy_names);
      ASSERT_LE(stray.size(), 2u) << "trial " << trial << ": " << stray.front();
      for (const std::string& name : stray) {
        ASSERT_TRUE(is_temp_of(name, copy_names)) << name;
      }
      leftovers_seen += static_cast<int>(stray.size());
    }
  }
  if (!with_copy) {
    // A named temporary file is left by every kill inside a write: the
    // removal by the next save was really exercised.
    EXPECT_GT(leftovers_seen, kKills / 4);
  }
  ASSERT_TRUE(save_once(on_disk + 1));
  EXPECT_EQ(folder_names(docs), std::vector<std::string>{"dilekce.udf"});
  if (with_copy) {
    EXPECT_EQ(folder_names(copies), copy_names);
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, KilledSaves, ::testing::Values("atomic", "named"));

} // namespace
