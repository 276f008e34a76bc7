// The update commands against a loopback update server with a manifest
// signed at test time: the status objects as JSON text, update.json written,
// read, deleted and kept as the commands say, and the telemetry key masked
// in the desktop program's trace lines.
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>

#include "agent-core/log.h"
#include "agent-core/testing/loopback.h"
#include "agent-core/testing/signer.h"
#include "agent-core/update_check.h"
#include "app/commands/update_commands.h"
#include "app/services/trace.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using agent_core::UpdateInfo;
using agent_core::testing::LoopbackServer;
using agent_core::testing::ScopedSettings;
using agent_core::testing::TestSigner;
using platform::testing::read_text;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using platform::testing::write_text;

// The answer of pending_update, which never rejects.
std::optional<UpdateInfo> pending() {
  auto answer = norvak_app::pending_update();
  EXPECT_TRUE(answer);
  // Folds two levels into one: a rejected call and "no update" both come out as nullopt. The
  // EXPECT_TRUE above is what keeps a rejection from passing unnoticed.
  return answer ? *answer : std::nullopt;
}

class UpdateCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    server_.server().Get("/norvak/latest.json",
                         [this](const httplib::Request&, httplib::Response& res) {
                           // The handler runs on the server's thread while the test changes
                           // manifest_, so both sides take mutex_.
                           std::lock_guard lock(mutex_);
                           res.set_content(manifest_, "application/json");
                         });
    server_.start();
    agent_core::Settings s = agent_core::settings();
    s.manifest_url = server_.origin() + "/norvak/latest.json";
    s.manifest_public_key = signer_.public_key_b64();
    s.connect_timeout = 1000ms;
    s.manifest_timeout = 2000ms;
    // The settings need the server's origin, known here and not when the members are built, hence
    // the optional.
    settings_.emplace(s);
  }
  // Signs the version and hash the way the program expects: for 1.1.0 the signed text is
  // "norvak-latest:1.1.0:abcd", with the hash in lower case although the manifest carries "ABCD".
  void offer(const std::string& version, const std::string& notes) {
    nlohmann::json m = {{"version", version},
                        {"url", "https://indir.example/norvak"},
                        {"sha256", "ABCD"},
                        {"notes", notes},
                        {"sig", signer_.sign_b64(agent_core::manifest_message(version, "ABCD"))}};
    std::lock_guard lock(mutex_);
    manifest_ = m.dump();
  }
  // The handler reads members declared after the server: stop it first.
  void TearDown() override { server_.stop(); }
  // An empty name gives the folder with a trailing slash, whose parent_path is the folder itself;
  // one test creates the folder that way.
  fs::path file(const char* name) const { return tmp_ / "com.norvak.editor" / name; }
  std::size_t log_lines() const {
    const std::string text = read_text(file("agent.log"));
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  // Declared before xdg_, which is built from its path. Destruction runs the other way, so the
  // variable is restored before the folder goes.
  TempDir tmp_;
  ScopedEnv xdg_{"XDG_DATA_HOME", tmp_.path().string()};
  TestSigner signer_;
  LoopbackServer server_;
  std::optional<ScopedSettings> settings_;
  std::mutex mutex_;
  std::string manifest_;
};

TEST_F(UpdateCommandsTest, CurrentNewPendingDismiss) {
  // The offered version equals the installed one: the status is "current" and no update.json may
  // appear.
  offer("1.0.0-rc.36", "");
  auto current = norvak_app::check_update_now();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->dump(), R"({"installed":"1.0.0-rc.36","status":"current"})");
  EXPECT_FALSE(fs::exists(file("update.json")));

  offer("1.1.0", "Yeni: imza ekranı");
  auto found = norvak_app::check_update_now();
  ASSERT_TRUE(found);
  // Signing the same text again must give the same signature, since the expected strings below are
  // put together from it.
  const std::string sig = signer_.sign_b64("norvak-latest:1.1.0:abcd");
  // dump with -1 gives one line, and false leaves Turkish letters unescaped. The status object
  // lists its keys alphabetically, whereas pending_update_text below starts with the version.
  EXPECT_EQ(found->dump(-1, ' ', false),
            R"({"info":{"notes":"Yeni: imza ekranı","sha256":"ABCD","sig":")" + sig +
                R"(","url":"https://indir.example/norvak","version":"1.1.0"},)"
                R"("installed":"1.0.0-rc.36","status":"new"})");
  const UpdateInfo want{"1.1.0", "https://indir.example/norvak", "ABCD", "Yeni: imza ekranı", sig};
  EXPECT_EQ(read_text(file("update.json")), agent_core::update_file_text(want));

  // Asked twice to show that reading the pending update does not use it up.
  for (int i = 0; i < 2; ++i) {
    auto pending = norvak_app::pending_update();
    ASSERT_TRUE(pending);
    EXPECT_EQ(*pending, want);
    EXPECT_EQ(norvak_app::pending_update_text(*pending),
              R"({"version":"1.1.0","url":"https://indir.example/norvak","sha256":"ABCD",)"
              R"("notes":"Yeni: imza ekranı","sig":")" +
                  sig + R"("})");
  }
  EXPECT_TRUE(norvak_app::dismiss_update());
  EXPECT_FALSE(fs::exists(file("update.json")));
  EXPECT_EQ(pending(), std::optional<UpdateInfo>());
  EXPECT_EQ(norvak_app::pending_update_text(std::nullopt), "null");
  EXPECT_TRUE(norvak_app::dismiss_update()) << "without update.json";
}

TEST_F(UpdateCommandsTest, ErrorsBecomeStatusError) {
  offer("2.0.0", "");
  {
    std::lock_guard lock(mutex_);
    // Replaces the signed manifest by one whose signature does not fit. The command still answers
    // with a value; the failure is carried in its status.
    manifest_ = R"({"version":"2.0.0","url":"u","sig":"AAAA"})";
  }
  auto rejected = norvak_app::check_update_now();
  ASSERT_TRUE(rejected);
  EXPECT_EQ(rejected->dump(-1, ' ', false),
            R"({"error":"manifest imzası geçersiz","installed":"1.0.0-rc.36","status":"error"})");

  server_.stop();
  auto offline = norvak_app::check_update_now();
  ASSERT_TRUE(offline);
  EXPECT_EQ((*offline)["status"], "error");
  EXPECT_EQ((*offline)["installed"], "1.0.0-rc.36");
  // Just the beginning is compared, as the rest of the message depends on how the connection
  // failed.
  EXPECT_TRUE((*offline)["error"].get<std::string>().starts_with("sunucuya ulaşılamadı: "))
      << *offline;
  EXPECT_FALSE(fs::exists(file("update.json")));
}

TEST_F(UpdateCommandsTest, PendingUpdateReadsTheAgentsFile) {
  fs::create_directories(file("").parent_path());
  // Caught up with: the file goes.
  agent_core::write_update_json({"1.0.0-rc.36", "u", "", "", ""});
  // The file names the installed version, so there is nothing left to offer, and reading it
  // deletes it.
  EXPECT_EQ(pending(), std::optional<UpdateInfo>());
  EXPECT_FALSE(fs::exists(file("update.json")));

  // A byte-order mark is skipped.
  write_text(file("update.json"), "\xEF\xBB\xBF{\"version\":\"3.0.0\",\"url\":\"u\"}");
  // Fields missing from the file come back as empty strings.
  EXPECT_EQ(pending(), UpdateInfo({"3.0.0", "u", "", "", ""}));

  // Broken JSON: null on every call, one log line per call, the file kept.
  write_text(file("update.json"), "{\"version\":");
  for (std::size_t call = 1; call <= 3; ++call) {
    EXPECT_EQ(pending(), std::optional<UpdateInfo>());
    // An exact count, so it also requires that the reads earlier in this test logged nothing.
    EXPECT_EQ(log_lines(), call);
  }
  EXPECT_TRUE(fs::exists(file("update.json")));
  EXPECT_NE(read_text(file("agent.log")).find("update.json okunamadı (bozuk JSON): "),
            std::string::npos);
}

TEST_F(UpdateCommandsTest, TelemetryKeyMaskedInTraces) {
  agent_core::Settings s = agent_core::settings();
  s.telemetry_api_key = "AIzaSyTEST_trace-0123456789abcdefghijk";
  ScopedSettings keyed(s);
  // Keep the trace's stderr copy out of the test output.
  const int saved = ::dup(2);
  const fs::path captured = tmp_ / "stderr.txt";
  FILE* sink = std::fopen(captured.c_str(), "w");
  ::dup2(::fileno(sink), 2);
  norvak_app::trace("istek: /commit?key=" + s.telemetry_api_key);
  ::dup2(saved, 2);
  ::close(saved);
  // Closed after descriptor 2 has been put back and before the file is read, so that what was
  // captured is complete.
  std::fclose(sink);
  const std::string file_text = read_text(file("norvak.log"));
  const std::string err_text = read_text(captured);
  EXPECT_EQ(file_text.find(s.telemetry_api_key), std::string::npos) << file_text;
  EXPECT_EQ(err_text.find(s.telemetry_api_key), std::string::npos) << err_text;
  // Proves that the line was written and masked; with nothing captured the two searches above
  // would pass as well.
  EXPECT_NE(err_text.find("key=***"), std::string::npos) << err_text;
}

} // namespace
