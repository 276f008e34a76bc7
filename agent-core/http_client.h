// The HTTPS client of every agent-core request: the update manifest and the
// telemetry commits. One client per request; it fixes the user agent, the
// connect and request time-outs and the trusted roots, and it never buffers
// more of an answer than its caller asked for: the limit is applied while
// the bytes arrive, so a server that sends forever costs nothing but time up
// to that limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace agent_core {

// "norvak-agent/" + the installed version, from both programs.
std::string user_agent();

// How much of an answer's body to take once its status is known.
struct BodyRule {
  // Most bytes kept; 0: the body is not read at all (the answer ends at its
  // headers).
  std::size_t max_bytes = 0;
  // A longer body: true makes it a body error, false keeps the first
  // max_bytes and stops receiving.
  bool longer_is_error = true;
};

// The rule for a status; a plain function so that a client holds no state
// of its caller.
using BodyRuleFor = BodyRule (*)(long status);

// Headers of an answer are capped too: past this many bytes there is no
// answer.
inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

struct HttpResponse {
  long status = 0;
  std::string body;
  // Reading the body failed after the status arrived (time-out, connection
  // lost, longer than the rule allows): the cause.
  std::optional<std::string> body_error;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

class HttpClient {
public:
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // The answer, or the client's description of why none arrived (no
  // connection, TLS, time-out). Error texts never hold the request's query
  // and have every log secret masked.
  std::expected<HttpResponse, std::string> get(std::string_view url, const HttpHeaders& headers,
                                               BodyRuleFor rule);
  // POST with `json` as body and Content-Type application/json.
  std::expected<HttpResponse, std::string> post_json(std::string_view url, std::string_view json,
                                                     BodyRuleFor rule);

private:
  struct Impl;
  explicit HttpClient(std::unique_ptr<Impl> impl);
  friend std::expected<HttpClient, std::string> http_client(std::chrono::milliseconds);
  std::unique_ptr<Impl> impl_;
};

// A new client whose requests end after `request_timeout` at the latest
// (connecting, waiting and reading the body together); connecting alone is
// bounded by the settings' connect time-out. The trusted roots are the
// system store, or the settings' CA file when one is set. Fails with the
// HTTP library's text when the client cannot be made.
std::expected<HttpClient, std::string> http_client(std::chrono::milliseconds request_timeout);

} // namespace agent_core
