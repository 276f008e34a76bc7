// A small WebDriver client for the window tests: starts WebKitWebDriver on
// a free local port with the environment the program should see, opens a
// session that launches norvak-app with its arguments, and runs the few
// commands the tests need (scripts, screenshots, the window rectangle).
#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/child_process.h"

namespace norvak_app::testing {

using nlohmann::json;

inline int free_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(s);
  return ntohs(addr.sin_port);
}

class WebDriver {
public:
  // Starts the driver; the program it launches inherits `environment`.
  explicit WebDriver(platform::Environment environment, std::filesystem::path working_folder)
      : port_(free_port()), client_("127.0.0.1", port_) {
    platform::SpawnRequest r;
    r.program = "/usr/bin/WebKitWebDriver";
    r.args = {"--port=" + std::to_string(port_)};
    r.environment = std::move(environment);
    r.working_folder = std::move(working_folder);
    r.own_process_group = true;
    auto driver = platform::ChildProcess::spawn(r);
    if (driver) {
      driver_.emplace(std::move(*driver));
    }
    client_.set_read_timeout(60, 0);
    for (int i = 0; i < 200 && driver_; ++i) {
      if (auto res = client_.Get("/status"); res && res->status == 200) {
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  ~WebDriver() {
    if (!session_.empty()) {
      client_.Delete("/session/" + session_);
    }
    if (driver_) {
      ::kill(-driver_->pid(), SIGKILL); // the driver and what it launched
      driver_->wait();
    }
  }
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  bool ready() const { return ready_; }
  pid_t pid() const { return driver_ ? driver_->pid() : -1; }

  // Launches `program` with `args` (--automation among them).
  std::optional<std::string> start_session(const std::string& program,
                                           const std::vector<std::string>& args) {
    json caps = {
        {"capabilities",
         {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", program}, {"args", args}}}}}}}};
    auto res = client_.Post("/session", caps.dump(), "application/json");
    if (!res || res->status != 200) {
      last_error_ = res ? res->body : "no answer";
      return std::nullopt;
    }
    session_ = json::parse(res->body)["value"]["sessionId"].get<std::string>();
    return session_;
  }
  void end_session() {
    if (!session_.empty()) {
      client_.Delete("/session/" + session_);
      session_.clear();
    }
  }

  // The value of a command, or nothing (last_error() says why).
  std::optional<json> command(const std::string& method, const std::string& path,
                              const json& body = json::object()) {
    const std::string url = "/session/" + session_ + path;
    httplib::Result res = method == "GET"      ? client_.Get(url)
                          : method == "DELETE" ? client_.Delete(url)
                                               : client_.Post(url, body.dump(), "application/json");
    if (!res) {
      last_error_ = "no answer";
      return std::nullopt;
    }
    json answer = json::parse(res->body, nullptr, false);
    if (res->status != 200) {
      last_error_ = res->body;
      return std::nullopt;
    }
    return answer.is_object() && answer.contains("value") ? answer["value"] : json();
  }
  // An asynchronous script: its last argument is the callback.
  std::optional<json> run_async(const std::string& script) {
    return command("POST", "/execute/async", {{"script", script}, {"args", json::array()}});
  }
  std::optional<json> run(const std::string& script) {
    return command("POST", "/execute/sync", {{"script", script}, {"args", json::array()}});
  }
  const std::string& last_error() const { return last_error_; }

private:
  int port_;
  httplib::Client client_;
  std::optional<platform::ChildProcess> driver_;
  std::string session_;
  std::string last_error_;
  bool ready_ = false;
};

} // namespace norvak_app::testing
