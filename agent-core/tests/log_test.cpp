// The log writer: record format, the size rule at its boundary, failures
// that only lose records, secrets kept out, and whole records when threads
// and processes append at once.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent-core/log.h"
#include "agent-core/time_stamp.h"
#include "platform/testing/temp_env.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::read_text;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using platform::testing::write_text;

using platform::testing::matches_shape;

constexpr std::string_view kStamp = "[####-##-## ##:##:##] ";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

TEST(TimeStamp, Table) {
  struct Case {
    int64_t s;
    std::string want;
  };
  const std::vector<Case> cases = {
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {86399, "1970-01-01T23:59:59Z"},
      {951782400 - 86400, "2000-02-28T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"}, // 2000 is a leap year
      {4107456000, "2100-02-28T00:00:00Z"},
      {4107456000 + 86400, "2100-03-01T00:00:00Z"}, // 2100 is no leap year
      {253402300799, "9999-12-31T23:59:59Z"},
      {253402300800, "10000-01-01T00:00:00Z"},
      {-62167219200, "0000-01-01T00:00:00Z"},
      {-62167219201, "-001-12-31T23:59:59Z"},
      {1773480413, "2026-03-14T09:26:53Z"},
      // checked with GNU date
      {67767976233532799, "2147483647-12-31T23:59:59Z"},
      {-67768040609740800, "-2147481748-01-01T00:00:00Z"},
      {INT64_MAX, "292277026596-12-04T15:30:07Z"},
      {INT64_MIN, "-292277022657-01-27T08:29:52Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(agent_core::rfc3339_utc(c.s), c.want) << c.s;
  }
  EXPECT_EQ(agent_core::log_time_stamp(1773480413), "2026-03-14 09:26:53");
}

TEST(Log, RecordForm) {
  EXPECT_EQ(agent_core::log_record(0, ""), "[1970-01-01 00:00:00] \n");
  EXPECT_EQ(agent_core::log_record(1773480413, "pid=4120 kapı: alındı"),
            "[2026-03-14 09:26:53] pid=4120 kapı: alındı\n");
  EXPECT_EQ(agent_core::log_record(0, "a\nb"), "[1970-01-01 00:00:00] a\nb\n");
}

TEST(Log, AgentLogCreatedInDataFolder) {
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", (tmp / "data").string());
  agent_core::log("başladı");
  agent_core::log("iki\nsatır");
  const auto lines = lines_of(read_text(tmp / "data/com.norvak.editor/agent.log"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(matches_shape(lines[0], std::string(kStamp) + "başladı")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with("] iki"));
  EXPECT_EQ(lines[2], "satır");
}

TEST(Log, SizeRuleAtTheBoundary) {
  TempDir tmp;
  const fs::path f = tmp / "norvak.log";
  for (uint64_t size : {agent_core::kLogSizeLimit, agent_core::kLogSizeLimit + 1}) {
    write_text(f, std::string(size, 'x'));
    agent_core::append_log(f, "yeni");
    const std::string text = read_text(f);
    if (size == agent_core::kLogSizeLimit) {
      EXPECT_EQ(text.size(), size + std::string("[1970-01-01 00:00:00] yeni\n").size());
      EXPECT_TRUE(text.ends_with("] yeni\n"));
    } else {
      EXPECT_EQ(lines_of(text).size(), 1u);
      EXPECT_TRUE(matches_shape(text, std::string(kStamp) + "yeni\n")) << text;
    }
  }
}

TEST(Log, FailuresOnlyLoseTheRecord) {
  TempDir tmp;
  fs::create_directory(tmp / "a-folder.log");
  agent_core::append_log(tmp / "a-folder.log", "kayıp"); // a folder where the file is
  EXPECT_TRUE(fs::is_directory(tmp / "a-folder.log"));
  agent_core::append_log(tmp / "missing/x.log", "kayıp");
  EXPECT_FALSE(fs::exists(tmp / "missing"));
  write_text(tmp / "blocker", "x");
  ScopedEnv xdg("XDG_DATA_HOME", (tmp / "blocker").string());
  agent_core::log("kayıp"); // data folder cannot be made
  EXPECT_EQ(read_text(tmp / "blocker"), "x");
}

TEST(Log, SecretsNeverReachTheFile) {
  TempDir tmp;
  const fs::path f = tmp / "agent.log";
  agent_core::add_log_secret("AIzaSyTELEMETRYKEY");
  agent_core::add_log_secret("123456");
  agent_core::add_log_secret("");
  agent_core::append_log(f, "commit https://db.example/v1?key=AIzaSyTELEMETRYKEY failed; "
                            "PIN 123456 then 123456");
  agent_core::remove_log_secret("AIzaSyTELEMETRYKEY");
  agent_core::remove_log_secret("123456");
  agent_core::append_log(f, "after 123456");
  const std::string text = read_text(f);
  EXPECT_EQ(text.find("AIzaSy"), std::string::npos);
  EXPECT_NE(text.find("?key=*** failed; PIN *** then ***\n"), std::string::npos);
  EXPECT_NE(text.find("after 123456"), std::string::npos);
  EXPECT_EQ(agent_core::scrub_secrets("no secrets"), "no secrets");
}

TEST(Log, ThreadsAndProcessesAppendWholeRecords) {
  TempDir tmp;
  const fs::path f = tmp / "agent.log";
  constexpr int kThreads = 4, kPerThread = 200, kProcesses = 2;
  auto burst = [&](int who) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          agent_core::append_log(f, "w" + std::to_string(who) + "-" + std::to_string(t) + "-" +
                                        std::to_string(i) + " " + std::string(100, 'z'));
        }
      });
    }
    for (auto& th : threads) {
      th.join();
    }
  };
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      burst(p + 1);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  burst(0);
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto lines = lines_of(read_text(f));
  EXPECT_EQ(lines.size(), static_cast<std::size_t>((kProcesses + 1) * kThreads * kPerThread));
  const std::string whole = std::string(kStamp) + "w#-#-~ " + std::string(100, 'z');
  for (const std::string& line : lines) {
    ASSERT_TRUE(matches_shape(line, whole)) << line;
  }
}

} // namespace
