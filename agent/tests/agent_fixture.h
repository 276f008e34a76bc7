// What the agent's tests share: a home of its own for each test (HOME and
// the XDG config, data and runtime folders in a temporary folder), the
// update server and the cloud database on loopback (HTTPS with a CA and a
// manifest key made at test time), the settings that point the agent core
// at them (in-process, or as the JSON file of the test build), and small
// process helpers for running the test build of the program.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent-core/settings.h"
#include "agent-core/testing/log_lines.h"
#include "agent-core/testing/loopback.h"
#include "agent-core/testing/signer.h"
#include "agent-core/update_check.h"
#include "platform/process.h"
#include "platform/testing/temp_env.h"

extern char** environ;

namespace norvak_agent::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr const char* kCloudProject = "norvak-test";
inline constexpr const char* kCloudKey = "AIzaSyAGENT_test-0123456789abcdefghijk";

// HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR inside one
// temporary folder, for one scope.
struct AgentHome {
  platform::testing::TempDir root;
  platform::testing::ScopedEnv home{"HOME", (root / "home").string()};
  platform::testing::ScopedEnv config{"XDG_CONFIG_HOME", (root / "config").string()};
  platform::testing::ScopedEnv data{"XDG_DATA_HOME", (root / "data").string()};
  platform::testing::ScopedEnv runtime{"XDG_RUNTIME_DIR", (root / "run").string()};

  AgentHome() {
    fs::create_directories(root / "home");
    fs::create_directories(root / "run");
  }
  fs::path data_dir() const { return root / "data/com.norvak.editor"; }
  fs::path log_file() const { return data_dir() / "agent.log"; }
  fs::path gate_file() const { return data_dir() / "update_toasted.txt"; }
  fs::path update_file() const { return data_dir() / "update.json"; }
  fs::path autostart_entry() const { return root / "config/autostart/norvak-agent.desktop"; }
  fs::path notification_entry() const {
    return root / "data/applications/Marwel.NorvakEditor.desktop";
  }
  fs::path lock_file() const { return root / "run/com.norvak.editor/com.norvak.editor-agent.lock"; }
  std::vector<std::string> log() const {
    return fs::exists(log_file()) ? agent_core::testing::log_messages(log_file())
                                  : std::vector<std::string>{};
  }
};

// The update server (HTTPS, /norvak/latest.json) with a manifest signed at
// test time, and the cloud database stand-in.
class Servers {
public:
  Servers() : manifest_server_(ca_), cloud_(kCloudProject, kCloudKey, &ca_) {
    manifest_server_.server().Get("/norvak/latest.json",
                                  [this](const httplib::Request&, httplib::Response& res) {
                                    std::lock_guard lock(mutex_);
                                    res.set_content(body_, "application/json");
                                  });
    manifest_server_.start();
    serve_version("9.0.0");
  }
  // Handlers read members declared after the servers: stop them first.
  ~Servers() { manifest_server_.stop(); }
  Servers(const Servers&) = delete;
  Servers& operator=(const Servers&) = delete;

  static constexpr const char* kUpdateUrl = "https://indir.example/norvak";
  static constexpr const char* kSha256 =
      "abababababababababababababababababababababababababababababababab";

  // A signed manifest naming `version` (one not newer than the installed
  // version means no update).
  void serve_version(const std::string& version) {
    nlohmann::json m = {{"version", version},
                        {"url", kUpdateUrl},
                        {"sha256", kSha256},
                        {"notes", "Yenilikler"},
                        {"sig", signer_.sign_b64(agent_core::manifest_message(version, kSha256))}};
    std::lock_guard lock(mutex_);
    body_ = m.dump();
  }

  agent_core::Settings settings() const {
    agent_core::Settings s = agent_core::build_settings();
    s.manifest_url = manifest_server_.origin() + "/norvak/latest.json";
    s.manifest_public_key = signer_.public_key_b64();
    s.telemetry_base_url = cloud_.origin();
    s.telemetry_project_id = kCloudProject;
    s.telemetry_api_key = kCloudKey;
    s.ca_file = ca_.ca_pem().string();
    s.connect_timeout = 2000ms;
    s.manifest_timeout = 4000ms;
    s.commit_timeout = 4000ms;
    return s;
  }

  // The same settings as the test build of the program reads them.
  void write_settings_file(const fs::path& file) const {
    const agent_core::Settings s = settings();
    const nlohmann::json j = {{"manifest_url", s.manifest_url},
                              {"manifest_public_key", s.manifest_public_key},
                              {"telemetry_base_url", s.telemetry_base_url},
                              {"telemetry_project_id", s.telemetry_project_id},
                              {"telemetry_api_key", s.telemetry_api_key},
                              {"ca_file", s.ca_file}};
    platform::testing::write_text(file, j.dump());
  }

  const agent_core::testing::CloudStandIn& cloud() const { return cloud_; }

private:
  agent_core::testing::TestCa ca_;
  agent_core::testing::TestSigner signer_;
  agent_core::testing::LoopbackServer manifest_server_;
  agent_core::testing::CloudStandIn cloud_;
  std::mutex mutex_;
  std::string body_;
};

// Polls `done` every 10 ms until it holds or `limit` passes.
template <typename F> bool wait_until(F done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A program started with this process's environment, ended (SIGTERM) and
// reaped when it goes out of scope unless it ended before.
class Child {
public:
  explicit Child(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
      args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    if (::posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) {
      pid_ = -1;
    }
  }
  ~Child() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool running() {
    poll();
    return pid_ > 0 && !status_;
  }
  // The exit code once it ended within `limit` (-1 for a signal).
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    wait_until([this] { return !running(); }, limit);
    if (!status_) {
      return std::nullopt;
    }
    return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
  }

private:
  void poll() {
    int status = 0;
    if (pid_ > 0 && !status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
    }
  }
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Exit status and output of a tool (desktop-file-validate, flock, …).
inline platform::RunResult run_tool(const std::string& program, std::vector<std::string> args,
                                    std::chrono::milliseconds limit = 20s) {
  auto r = platform::run_and_read(program, args, limit);
  return r ? *r : platform::RunResult{-100, "cannot run " + program};
}

} // namespace norvak_agent::testing
