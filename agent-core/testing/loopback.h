// Loopback servers for tests of the update check and the telemetry: an HTTP
// or HTTPS server on 127.0.0.1 (cpp-httplib), its certificate issued at test
// time by a CA that openssl makes, raw sockets for a server that never
// answers or sends headers forever, and a stand-in for the cloud document
// database that records each commit and applies its writes and transforms.
// No test reaches a real host.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent-core/settings.h"
#include "platform/testing/temp_env.h"

namespace agent_core::testing {

// Replaces the settings in force for one scope.
class ScopedSettings {
public:
  explicit ScopedSettings(Settings replacement) : old_(settings()) {
    set_settings(std::move(replacement));
  }
  ~ScopedSettings() { set_settings(old_); }
  ScopedSettings(const ScopedSettings&) = delete;
  ScopedSettings& operator=(const ScopedSettings&) = delete;

private:
  Settings old_;
};

// A CA and a server certificate for 127.0.0.1 and localhost that it signed,
// made with the openssl command at construction.
class TestCa {
public:
  TestCa() {
    const std::string d = dir_.path().string();
    write(dir_ / "ext.cnf", "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                            "basicConstraints=critical,CA:FALSE\n"
                            "extendedKeyUsage=serverAuth\n");
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    run("openssl req -x509" + ec + " -keyout '" + d + "/ca.key' -out '" + d +
        "/ca.pem' -days 2 -subj '/CN=Norvak Test CA'"
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
    run("openssl req" + ec + " -keyout '" + d + "/server.key' -out '" + d +
        "/server.csr' -subj '/CN=127.0.0.1'");
    run("openssl x509 -req -in '" + d + "/server.csr' -CA '" + d + "/ca.pem' -CAkey '" + d +
        "/ca.key' -CAcreateserial -out '" + d + "/server.pem' -days 2 -extfile '" + d +
        "/ext.cnf'");
  }
  std::filesystem::path ca_pem() const { return dir_ / "ca.pem"; }
  std::filesystem::path cert_pem() const { return dir_ / "server.pem"; }
  std::filesystem::path key_pem() const { return dir_ / "server.key"; }

private:
  static void write(const std::filesystem::path& p, std::string_view text) {
    platform::testing::write_text(p, text);
  }
  static void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
      throw std::runtime_error("openssl failed: " + command);
    }
  }
  platform::testing::TempDir dir_;
};

// An HTTP server (or HTTPS with a TestCa's certificate) on a free port of
// 127.0.0.1. Routes are set on server() before start().
class LoopbackServer {
public:
  LoopbackServer() : server_(std::make_unique<httplib::Server>()), scheme_("http") {}
  explicit LoopbackServer(const TestCa& ca)
      : server_(std::make_unique<httplib::SSLServer>(ca.cert_pem().c_str(), ca.key_pem().c_str())),
        scheme_("https") {}
  ~LoopbackServer() { stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return *server_; }

  void start() {
    // Answers go out as they are written, not held back for a delayed ACK.
    server_->set_tcp_nodelay(true);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
      throw std::runtime_error("no loopback port");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void stop() {
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }
  // "http://127.0.0.1:<port>" or "https://…"
  std::string origin() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }

private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
};

// A TCP port on 127.0.0.1 that takes connections and then says nothing
// (`silent`: the kernel completes the handshake, nobody reads), sends a
// status line and then header lines without end (`endless_headers`), or
// answers 500 with a body cut short by a closed connection (`broken_500`).
class RawServer {
public:
  enum class Mode { silent, endless_headers, broken_500 };
  explicit RawServer(Mode mode) : mode_(mode) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("raw socket");
    }
    port_ = ntohs(addr.sin_port);
    if (mode_ != Mode::silent) {
      thread_ = std::thread([this] { serve(); });
    }
  }
  ~RawServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Bytes the endless server got out before the client hung up.
  std::size_t bytes_sent() const { return sent_.load(); }

private:
  void serve() {
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      return;
    }
    if (mode_ == Mode::broken_500) {
      char request[4096];
      (void)::recv(client, request, sizeof request, 0);
      const std::string_view answer =
          "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 1000\r\n\r\nyar";
      (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      // End our side, then read what is left of the request, so that the
      // close sends no reset that could overtake the answer.
      ::shutdown(client, SHUT_WR);
      timeval wait{.tv_sec = 1, .tv_usec = 0};
      ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      while (::recv(client, request, sizeof request, 0) > 0) {
      }
      ::close(client);
      return;
    }
    std::string chunk = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 64; ++i) {
      chunk += "X-Filler-" + std::to_string(i) + ": " + std::string(200, 'a') + "\r\n";
    }
    while (!stop_) {
      const ssize_t n = ::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n <= 0) {
        break;
      }
      sent_ += static_cast<std::size_t>(n);
      chunk = chunk.substr(chunk.find("\r\n") + 2) + "X-More: b\r\n"; // keep the line shape
    }
    ::close(client);
  }

  Mode mode_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
  std::thread thread_;
};

// The cloud document database as the telemetry relies on it: a commit
// request is refused (403) without the right key; otherwise each write
// creates its document or replaces exactly the fields in its mask, then its
// transforms run (REQUEST_TIME sets a time stamp, increment adds to an
// integer, a missing field counting 0). All writes of a commit apply or none.
class CloudStandIn {
public:
  struct Refusal {
    int status;
    std::string body;
  };
  // Decides, for the n-th commit request (0-based), to refuse it.
  using Policy = std::function<std::optional<Refusal>(std::size_t n)>;

  CloudStandIn(std::string project, std::string key, const TestCa* ca = nullptr)
      : server_(ca ? std::make_unique<LoopbackServer>(*ca) : std::make_unique<LoopbackServer>()),
        project_(std::move(project)), key_(std::move(key)) {
    // cpp-httplib takes the path as a regular expression.
    const std::string path =
        "/v1/projects/" + project_ + R"(/databases/\(default\)/documents:commit)";
    server_->server().Post(
        path, [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
    server_->start();
  }

  // Handlers use the members below the server: stop it before they go.
  ~CloudStandIn() { server_->stop(); }
  CloudStandIn(const CloudStandIn&) = delete;
  CloudStandIn& operator=(const CloudStandIn&) = delete;

  std::string origin() const { return server_->origin(); }
  void set_policy(Policy policy) {
    std::lock_guard lock(mutex_);
    policy_ = std::move(policy);
  }

  // Every commit request that arrived (applied or not), in order.
  struct Request {
    std::string query_key;
    std::string content_type;
    std::string user_agent;
    nlohmann::json body;
    bool applied = false;
  };
  std::vector<Request> requests(std::size_t from = 0) const {
    std::lock_guard lock(mutex_);
    return from < requests_.size() ? std::vector<Request>(requests_.begin() + from, requests_.end())
                                   : std::vector<Request>();
  }
  std::size_t request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }
  // The stored documents: full name → fields.
  std::map<std::string, nlohmann::json> documents() const {
    std::lock_guard lock(mutex_);
    return documents_;
  }
  std::string document_prefix() const {
    return "projects/" + project_ + "/databases/(default)/documents/";
  }

private:
  void handle(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    Request r;
    r.query_key = req.get_param_value("key");
    r.content_type = req.get_header_value("Content-Type");
    r.user_agent = req.get_header_value("User-Agent");
    r.body = nlohmann::json::parse(req.body, nullptr, false);
    const std::size_t n = requests_.size();
    std::optional<Refusal> refusal;
    if (r.query_key != key_) {
      refusal = Refusal{403, R"({"error":{"code":403,"message":"API key not valid: )" +
                                 r.query_key + R"("}})"};
    } else if (policy_) {
      refusal = policy_(n);
    }
    if (!refusal && (r.body.is_discarded() || !r.body.contains("writes"))) {
      refusal = Refusal{400, R"({"error":{"code":400}})"};
    }
    if (refusal) {
      requests_.push_back(std::move(r));
      res.status = refusal->status;
      res.set_content(refusal->body, "application/json");
      return;
    }
    const std::string now = "2030-01-01T00:00:0" + std::to_string(n % 10) + "Z";
    for (const auto& write : r.body["writes"]) {
      apply(write, now);
    }
    r.applied = true;
    requests_.push_back(std::move(r));
    res.status = 200;
    res.set_content(R"({"commitTime":")" + now + R"("})", "application/json");
  }

  void apply(const nlohmann::json& write, const std::string& now) {
    const auto& update = write.at("update");
    nlohmann::json& fields = documents_[update.at("name").get<std::string>()];
    if (fields.is_null()) {
      fields = nlohmann::json::object();
    }
    for (const auto& path : write.at("updateMask").at("fieldPaths")) {
      const std::string name = path.get<std::string>();
      if (update.at("fields").contains(name)) {
        fields[name] = update.at("fields").at(name);
      } else {
        fields.erase(name);
      }
    }
    for (const auto& t : write.value("updateTransforms", nlohmann::json::array())) {
      const std::string field = t.at("fieldPath").get<std::string>();
      if (t.contains("setToServerValue")) {
        fields[field] = {{"timestampValue", now}};
      } else if (t.contains("increment")) {
        uint64_t old = 0;
        if (fields.contains(field)) {
          old = std::stoull(fields[field].at("integerValue").get<std::string>());
        }
        const uint64_t add = std::stoull(t.at("increment").at("integerValue").get<std::string>());
        fields[field] = {{"integerValue", std::to_string(old + add)}};
      }
    }
  }

  std::unique_ptr<LoopbackServer> server_;
  std::string project_;
  std::string key_;
  mutable std::mutex mutex_;
  Policy policy_;
  std::vector<Request> requests_;
  std::map<std::string, nlohmann::json> documents_;
};

} // namespace agent_core::testing
