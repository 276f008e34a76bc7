// libcurl behind the agent core's client: one easy handle per client, the
// answer's headers and body received through callbacks that enforce the
// caps before anything is appended.
#include "agent-core/http_client.h"

#include <curl/curl.h>

#include <mutex>

#include "agent-core/log.h"
#include "agent-core/settings.h"
#include "agent-core/version.h"

namespace agent_core {
namespace {

// Sends one blocking GET or POST through libcurl and sorts the outcome into an answer, an answer
// with a broken body, or an error text. http_client sets the options that last as long as the
// handle; get and post_json choose the method and header list and hand over to perform. perform
// keeps a Transfer on its stack, which on_header and on_body fill while curl runs, and reads its
// flags afterwards. on_header has to finish first, since it picks the rule that on_body applies.
struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// The function-local static makes concurrent first callers wait for one curl_global_init; a
// failure is remembered too and not retried.
bool global_init() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

// What the callbacks learn during one transfer.
struct Transfer {
  CURL* curl = nullptr;
  BodyRuleFor rule = nullptr;
  BodyRule body_rule;
  std::size_t header_bytes = 0;
  bool headers_done = false; // the final (non-1xx) status and its headers are in
  bool headers_too_big = false;
  bool stopped_by_us = false; // we ended the transfer; what we kept is the answer
  std::optional<std::string> body_error;
  HttpResponse response;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->header_bytes += n;
  if (t->header_bytes > kMaxHeaderBytes) {
    t->headers_too_big = true;
    return 0; // anything but n ends the transfer
  }
  const std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    t->headers_done = false; // a new status line (after a 1xx answer)
    return n;
  }
  if (line != "\r\n" && line != "\n") {
    return n;
  }
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) {
    return n; // an interim answer; the real one follows
  }
  t->headers_done = true;
  t->response.status = status;
  t->body_rule = t->rule(status);
  // Returning 0 makes curl report a write error; stopped_by_us lets perform tell this wanted end
  // from a real failure.
  if (t->body_rule.max_bytes == 0) {
    t->stopped_by_us = true;
    return 0;
  }
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  std::string& body = t->response.body;
  // The body never grows past max_bytes, so the subtraction cannot wrap. With max_bytes 10, 6
  // bytes held and 7 arriving, room is 4: longer_is_error keeps the 6 and sets body_error,
  // otherwise 4 more are taken and the result counts as a full answer.
  const std::size_t room = t->body_rule.max_bytes - body.size();
  if (n <= room) {
    body.append(data, n);
    return n;
  }
  if (t->body_rule.longer_is_error) {
    t->body_error =
        "yanıt gövdesi " + std::to_string(t->body_rule.max_bytes) + " bayt sınırını aşıyor";
  } else {
    body.append(data, room);
    t->stopped_by_us = true;
  }
  return 0;
}

// "<curl's text>: <detail>", with the request's query (and every secret)
// kept out: the telemetry key travels in the query.
std::string failure_text(CURLcode code, const char* detail, std::string_view url) {
  std::string text = curl_easy_strerror(code);
  if (detail != nullptr && *detail != '\0') {
    text += ": ";
    text += detail;
  }
  // With url h/p?k=1, the first loop shortens each full copy to h/p and the second erases a ?k=1
  // that stands alone. Both shrink the text at every step, so they end.
  const std::size_t query = url.find('?');
  if (query != std::string_view::npos) {
    const std::string_view bare = url.substr(0, query);
    for (std::size_t at = text.find(url); at != std::string::npos; at = text.find(url, at)) {
      text.replace(at, url.size(), bare);
    }
    for (std::size_t at = text.find(url.substr(query)); at != std::string::npos;
         at = text.find(url.substr(query), at)) {
      text.erase(at, url.size() - query);
    }
  }
  return scrub_secrets(text);
}

} // namespace

std::string user_agent() {
  return "norvak-agent/" + std::string(kInstalledVersion);
}

// Lives on the heap because curl keeps the address of error: moving an HttpClient moves only the
// pointer, and the buffer stays put. A curl handle must not be used by two threads at once.
struct HttpClient::Impl {
  CurlPtr curl;
  char error[CURL_ERROR_SIZE] = {};

  std::expected<HttpResponse, std::string> perform(std::string_view url, curl_slist* headers,
                                                   BodyRuleFor rule) {
    CURL* c = curl.get();
    const std::string url_text(url);
    Transfer t;
    t.curl = c;
    t.rule = rule;
    // curl may fail without writing the buffer, and the text of an earlier request would then be
    // reported.
    error[0] = '\0';
    curl_easy_setopt(c, CURLOPT_URL, url_text.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    const CURLcode code = curl_easy_perform(c);
    // The caller frees the list after this returns, so the handle must not keep pointing at it.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    if (t.headers_done && (code == CURLE_OK || t.stopped_by_us)) {
      return std::move(t.response);
    }
    // The status did arrive, so this is still an answer, with the bytes received so far. The text
    // from on_body goes first, as curl would only report a failed write.
    if (t.headers_done) {
      t.response.body_error = t.body_error ? *t.body_error : failure_text(code, error, url_text);
      return std::move(t.response);
    }
    if (t.headers_too_big) {
      return std::unexpected("yanıt başlıkları " + std::to_string(kMaxHeaderBytes) +
                             " bayt sınırını aşıyor");
    }
    if (code == CURLE_OK) { // a transfer without a status (not HTTP)
      return std::unexpected(std::string("yanıtta durum satırı yok"));
    }
    return std::unexpected(failure_text(code, error, url_text));
  }
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::expected<HttpResponse, std::string>
HttpClient::get(std::string_view url, const HttpHeaders& headers, BodyRuleFor rule) {
  SlistPtr list;
  for (const auto& [name, value] : headers) {
    const std::string line = name + ": " + value;
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) {
      return std::unexpected(std::string("başlık eklenemedi"));
    }
    (void)list.release();
    // Appending to a non-empty list returns the same head, so a reset without the release before
    // it would free the very list it is to hold.
    list.reset(grown);
  }
  // Puts the handle back to GET if its last request was a POST.
  curl_easy_setopt(impl_->curl.get(), CURLOPT_HTTPGET, 1L);
  return impl_->perform(url, list.get(), rule);
}

std::expected<HttpResponse, std::string>
HttpClient::post_json(std::string_view url, std::string_view json, BodyRuleFor rule) {
  SlistPtr list(curl_slist_append(nullptr, "Content-Type: application/json"));
  // curl would announce a larger body with "Expect: 100-continue" and wait
  // for the interim answer; the body goes at once instead.
  curl_slist* grown = list ? curl_slist_append(list.get(), "Expect:") : nullptr;
  if (grown == nullptr) {
    return std::unexpected(std::string("başlık eklenemedi"));
  }
  (void)list.release();
  list.reset(grown);
  CURL* c = impl_->curl.get();
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json.size()));
  // curl does not copy the body: json must stay alive until perform returns, and the pointer is
  // cleared right after. The size is given because json need not end in NUL.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, json.data());
  auto result = impl_->perform(url, list.get(), rule);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
  return result;
}

std::expected<HttpClient, std::string> http_client(std::chrono::milliseconds request_timeout) {
  if (!global_init()) {
    return std::unexpected(std::string("libcurl başlatılamadı"));
  }
  auto impl = std::make_unique<HttpClient::Impl>();
  impl->curl.reset(curl_easy_init());
  CURL* c = impl->curl.get();
  if (c == nullptr) {
    return std::unexpected(std::string("libcurl tanıtıcısı oluşturulamadı"));
  }
  const Settings s = settings();
  const std::string agent = user_agent();
  CURLcode code = CURLE_OK;
  // The first failing option sticks in code and later ones are skipped, so one check below covers
  // them all.
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) {
      code = curl_easy_setopt(c, option, value);
    }
  };
  set(CURLOPT_ERRORBUFFER, impl->error);
  set(CURLOPT_NOSIGNAL, 1L); // requests run on worker threads too
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  // A proxy's CONNECT answer would otherwise pass for the server's own.
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_USERAGENT, agent.c_str());
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connect_timeout.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(request_timeout.count()));
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // The certificate directory is cleared too; otherwise its roots could stay trusted beside the CA
  // file.
  if (!s.ca_file.empty()) {
    set(CURLOPT_CAINFO, s.ca_file.c_str());
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  if (code != CURLE_OK) {
    return std::unexpected(std::string(curl_easy_strerror(code)));
  }
  return HttpClient(std::move(impl));
}

} // namespace agent_core
